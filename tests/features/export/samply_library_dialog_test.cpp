/*
 * Drives the Samply library dialog with simulated clicks and keys, and checks its widgets, the
 * export model and the requests that reached the rig. The fixture puts four projects behind the
 * token tok-a; openLibrary stores that token, opens the dialog and waits for its rows, and
 * openPrompt goes on to the name prompt above it. Results arrive from the event loop, so a test
 * spins until a state is reached before it reads what depends on it. A test that opens the dialog
 * a second time first waits until the earlier call has finished. Rows are replaced when the panel
 * is rebuilt, so they are read from the dialog again after a change.
 */
#include "features/export/internal/samply_library_dialog.h"

#include "base/async/one_shot.h"
#include "models/export/export_data_model.h"
#include "engines/services/samply_client.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "popup_calls.h"
#include "platform/secret_store.h"
#include "recording_error_presenter.h"
#include "recording_url_opener.h"
#include "run_task.h"
#include "samply_rig.h"
#include "screenshot.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "standin_http_server.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/samply_token.h"
#include "widget_harness.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

using test::project;
using test::SamplyRig;

// Keeps the order in which the dialog holds its rows, so comparing the whole list checks both
// which projects are shown and their order.
QStringList rowNames(const SamplyLibraryDialog &dialog) {
    QStringList names;
    for (const SamplyProjectRowView *row : dialog.rows()) {
        names << row->row().name;
    }
    return names;
}

// Looks the child up by object name and clicks its centre. Visibility is checked because findChild
// also finds hidden widgets. A failed ASSERT here returns only from this helper: the test is
// marked failed but runs on in the caller.
void click(QWidget *parent, const QString &name) {
    auto *target = parent->findChild<QWidget *>(name);
    ASSERT_NE(target, nullptr) << name.toStdString();
    ASSERT_TRUE(target->isVisible()) << name.toStdString();
    QTest::mouseClick(target, Qt::LeftButton);
}

class SamplyLibraryDialogTest : public ::testing::Test {
protected:
    // The four projects cover the gaps a list can have: p1 is complete, p2 has nothing but an id,
    // p3 has an empty artwork address and a creator without a name, and p4 names an image that
    // does not load. Tests rely on this order, since they pick rows by index.
    void SetUp() override {
        test::showForInput(rig.window);
        rig.library[u"tok-a"_s] = QJsonArray{
            project(u"p1"_s, u"Live drums"_s, rig.art("ok.png"), u"Ana"_s),
            QJsonObject{{u"id"_s, u"p2"_s}},
            QJsonObject{{u"id"_s, u"p3"_s}, {u"name"_s, u"Bass stems"_s}, {u"artwork"_s, u""_s}, {u"creator"_s, QJsonObject{}}},
            project(u"p4"_s, u"Drum bus"_s, rig.art("missing.png"), u"Bo"_s),
        };
    }

    // Returns once the rows are there and the queued rebuilds have run. It checks with EXPECT
    // because ASSERT needs a function that returns nothing, so the caller gets the dialog even
    // when the list never showed.
    SamplyLibraryDialog *openLibrary() {
        rig.storeToken(u"tok-a"_s);
        SamplyLibraryDialog *dialog = rig.open();
        EXPECT_TRUE(test::spinUntil([&] { return dialog->listArea() == SamplyLibraryDialog::ListArea::projects; }));
        settle();
        return dialog;
    }

    // Lets the rebuilds the cache has queued run, so the rows a test holds stay.
    static void settle() {
        // The first call delivers events already posted to objects; the second also handles
        // whatever else the event loop has ready.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // Declared before the rig, so the theme is in place while the rig and its window are built,
    // and is taken down only after them.
    test::InstalledTheme theme;
    SamplyRig rig;
};

TEST_F(SamplyLibraryDialogTest, WithoutATokenTheLoginPanelOpensTheSignInPageAndKeepsTheEarlierChoice) {
    // A choice made earlier is stored first, so that the end of the test can show that neither
    // signing in nor closing touches it.
    rig.model()->setSamplyProjectID(u"p1"_s);
    rig.model()->setSamplyProjectName(u"Live drums"_s);
    // Must exist before the dialog opens, because the message about the empty token is written
    // during the opening.
    test::LogCapture log;
    SamplyLibraryDialog *dialog = rig.open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->panel(), SamplyLibraryDialog::Panel::login);
    EXPECT_EQ(dialog->content()->size(), SamplyLibraryDialog::kLoginSize);
    EXPECT_TRUE(log.contains(u"Token is empty."_s));
    EXPECT_TRUE(rig.fetches.empty()) << "no list is asked for without a token";

    click(dialog, u"login"_s);
    // The page is opened from the event loop and not within the click, hence the wait.
    ASSERT_TRUE(test::spinUntil([&] { return !rig.opener.opened.isEmpty(); }));
    EXPECT_EQ(rig.opener.opened, QStringList{u"https://zelta.example/auth/partner/samply"_s});
    // Signing in moves the revision from 0 to 1, although this dialog stays on its login panel.
    EXPECT_EQ(rig.revision(), 1);
    EXPECT_EQ(dialog->panel(), SamplyLibraryDialog::Panel::login) << "the library shows on the next opening";

    // Closing is a way out without Confirm, so the stored id and name must come through unchanged.
    click(dialog, u"close"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));
    EXPECT_EQ(rig.model()->samplyProjectID, u"p1"_s);
    EXPECT_EQ(rig.model()->samplyProjectName, u"Live drums"_s);
}

TEST_F(SamplyLibraryDialogTest, RowsFillTheServicesGapsAndFallBackWhenArtworkIsMissingOrFails) {
    SamplyLibraryDialog *dialog = openLibrary();
    EXPECT_EQ(dialog->content()->size(), SamplyLibraryDialog::kLibrarySize);
    // Artwork arrives after the rows do. Without this wait a null picture could just mean that the
    // download is still running.
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->isLoadingArtwork(); }));
    const QList<SamplyProjectRowView *> rows = dialog->rows();
    ASSERT_EQ(rows.size(), 4);
    struct Expected {
        const char *name;
        const char *creator;
        bool artwork;
    };
    // Row 1 has neither name nor creator and gets both substitutes. Row 2 keeps its name but its
    // creator object is empty. Row 3 has an address whose download fails, so it ends with no
    // picture, just like the rows that have no address.
    const Expected expected[] = {{"Live drums", "Ana", true},
                                 {"Unnamed Project", "Unknown creator", false},
                                 {"Bass stems", "Unknown creator", false},
                                 {"Drum bus", "Bo", false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->row().name, QString::fromUtf8(expected[i].name));
        EXPECT_EQ(rows[i]->row().creator, QString::fromUtf8(expected[i].creator));
        EXPECT_EQ(!rows[i]->artwork().isNull(), expected[i].artwork);
    }
    // The substitute name affects only the text: the row still carries the service's own id, which
    // is what a choice is stored by.
    EXPECT_EQ(rows[1]->row().id, u"p2"_s);
}

TEST_F(SamplyLibraryDialogTest, TheSearchMatchesTheTrimmedLowerCaseTextInNames) {
    SamplyLibraryDialog *dialog = openLibrary();
    auto *search = dialog->findChild<QLineEdit *>(u"search"_s);
    ASSERT_NE(search, nullptr);
    auto *clear = search->findChild<QAction *>(u"clearSearch"_s);
    ASSERT_NE(clear, nullptr);
    // Text is trimmed and lower-cased before it is compared: " Drums " becomes "drums", found in
    // "Live drums" but not in "Drum bus", while "DRUM" becomes "drum" and finds both. Three blanks
    // trim to nothing, which means no filter, so the four rows stay.
    const struct {
        const char *typed;
        QStringList shown;
    } cases[] = {
        {"", {u"Live drums"_s, u"Unnamed Project"_s, u"Bass stems"_s, u"Drum bus"_s}},
        {" Drums ", {u"Live drums"_s}},
        {"DRUM", {u"Live drums"_s, u"Drum bus"_s}},
        // A project without a name matches nothing, not even the text shown for it.
        {"unnamed", {}},
        {"   ", {u"Live drums"_s, u"Unnamed Project"_s, u"Bass stems"_s, u"Drum bus"_s}},
        {"zzz", {}},
    };
    for (const auto &[typed, shown] : cases) {
        SCOPED_TRACE(typed);
        // Each case starts from an empty field, so text from the case before cannot narrow its
        // rows. The first case types nothing and so checks the unfiltered list.
        search->clear();
        search->setFocus();
        QTest::keyClicks(search, QString::fromUtf8(typed));
        EXPECT_EQ(rowNames(*dialog), shown);
        EXPECT_EQ(dialog->listArea(), SamplyLibraryDialog::ListArea::projects) << "no match is not \"no projects\"";
        // The clear icon follows the trimmed text: three blanks leave it hidden although the field
        // is not empty.
        EXPECT_EQ(clear->isVisible(), !QString::fromUtf8(typed).trimmed().isEmpty());
    }
    // The last case left "zzz" with no rows, so getting four back shows that the action resets the
    // filter together with the text.
    clear->trigger();
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(rowNames(*dialog).size(), 4);
}

TEST_F(SamplyLibraryDialogTest, TheListAreaShowsLoadingThenNoProjectsForAFailedOrEmptyList) {
    struct Case {
        const char *name;
        QJsonArray projects;
        bool fails;
    };
    // Both lists are empty; the cases differ only in whether the fetch fails. The case name
    // doubles as the token, so the second case cannot be answered from the first one's cached
    // list.
    const Case cases[] = {{"failed", {}, true}, {"empty", {}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString token = QString::fromUtf8(c.name);
        rig.library[token] = c.projects;
        if (c.fails) {
            rig.failing.insert(token);
        }
        rig.storeToken(token);
        // Fetches are held before the dialog opens, otherwise the loading state could pass before
        // it is checked. The gate is replaced in each pass because the previous pass has already
        // set it.
        rig.holdFetches = true;
        rig.fetchGate = {};
        SamplyLibraryDialog *dialog = rig.open();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->listArea(), SamplyLibraryDialog::ListArea::loading);
        EXPECT_TRUE(dialog->findChild<QWidget *>(u"loading"_s)->isVisible());
        // Lets the held fetch end; whether it fails or brings an empty list, the same "no
        // projects" area must follow.
        rig.fetchGate.setValue();
        ASSERT_TRUE(test::spinUntil([&] { return dialog->listArea() != SamplyLibraryDialog::ListArea::loading; }));
        EXPECT_EQ(dialog->listArea(), SamplyLibraryDialog::ListArea::noProjects);
        EXPECT_TRUE(dialog->findChild<QWidget *>(u"noProjects"_s)->isVisible());
        // The dialog has to be closed and its call finished before the next pass opens another one
        // on the same rig.
        QTest::keyClick(dialog, Qt::Key_Escape);
        ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));
    }
}

TEST_F(SamplyLibraryDialogTest, ClicksChooseAndUnchooseAndOnlyConfirmWritesTheModel) {
    using Choice = std::optional<std::pair<QString, QString>>;
    // Clicks are row indexes in the fixture's order: 0 is p1, 1 is the unnamed p2, 2 is p3. In
    // "click the chosen again" the model starts with p3, the click on row 2 takes the choice away,
    // and Confirm then stores no project at all. The two cases that leave without Confirm must end
    // with the value they began with.
    const struct {
        const char *name;
        Choice before;
        std::vector<int> clicks;
        const char *leave;
        Choice after;
    } cases[] = {
        {"pick one", {}, {0}, "confirm", std::pair{u"p1"_s, u"Live drums"_s}},
        {"pick then another", {}, {0, 2}, "confirm", std::pair{u"p3"_s, u"Bass stems"_s}},
        {"unnamed keeps its shown name", {}, {1}, "confirm", std::pair{u"p2"_s, u"Unnamed Project"_s}},
        {"click the chosen again", std::pair{u"p3"_s, u"Bass stems"_s}, {2}, "confirm", Choice{}},
        {"confirm without clicks", std::pair{u"p3"_s, u"Bass stems"_s}, {}, "confirm", std::pair{u"p3"_s, u"Bass stems"_s}},
        {"cancel drops the pick", std::pair{u"p3"_s, u"Bass stems"_s}, {0}, "cancel", std::pair{u"p3"_s, u"Bass stems"_s}},
        {"outside click drops it", {}, {0}, "outside", Choice{}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one rig, so each sets the model's starting choice itself and does not
        // inherit what the last case confirmed.
        if (c.before) {
            rig.model()->setSamplyProjectID(c.before->first);
            rig.model()->setSamplyProjectName(c.before->second);
        } else {
            rig.model()->emptySamplyProjectSelection();
        }
        SamplyLibraryDialog *dialog = openLibrary();
        ASSERT_NE(dialog, nullptr);
        for (int index : c.clicks) {
            // A click rebuilds the panel and deletes the row that was clicked. The QPointer turns
            // null at that moment, which is the signal to go on, and the next index is looked up
            // in the new rows.
            const QPointer<SamplyProjectRowView> clicked = dialog->rows().at(index);
            QTest::mouseClick(clicked, Qt::LeftButton);
            ASSERT_TRUE(test::spinUntil([&] { return clicked.isNull(); })) << "the panel is rebuilt";
        }
        // Exactly the chosen row is highlighted.
        for (const SamplyProjectRowView *row : dialog->rows()) {
            EXPECT_EQ(row->isChosen(), dialog->chosenId() == row->row().id);
        }
        if (std::string_view(c.leave) == "outside") {
            // The dialog covers the whole window, so a point this close to its corner hits the
            // backdrop beside the card.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
        } else {
            click(dialog, QString::fromUtf8(c.leave));
        }
        ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));
        // An id stored without a name becomes "?" here, which no expected value contains, so a
        // half-written choice fails the comparison.
        const Choice stored = rig.model()->samplyProjectID
                                  ? Choice(std::pair{*rig.model()->samplyProjectID, rig.model()->samplyProjectName.value_or(u"?"_s)})
                                  : Choice{};
        EXPECT_EQ(stored, c.after);
        // Catches the opposite half, a name left behind without its id, which the value built
        // above would hide as "no choice".
        EXPECT_FALSE(rig.model()->samplyProjectName.has_value() && !rig.model()->samplyProjectID.has_value());
    }
}

TEST_F(SamplyLibraryDialogTest, LogoutClearsTheProjectRemovesTheTokenAndShowsTheLoginPanel) {
    rig.model()->setSamplyProjectID(u"p1"_s);
    rig.model()->setSamplyProjectName(u"Live drums"_s);
    test::LogCapture log;
    SamplyLibraryDialog *dialog = openLibrary();
    // Read after the opening, so that the difference checked below belongs to the logout alone.
    const int before = rig.revision();
    click(dialog, u"logout"_s);
    // The panel, the cleared project and the log line are checked without a wait: they change
    // within the click. Only the removal of the token takes turns of the event loop.
    EXPECT_EQ(dialog->panel(), SamplyLibraryDialog::Panel::login);
    EXPECT_EQ(dialog->content()->size(), SamplyLibraryDialog::kLoginSize);
    EXPECT_FALSE(rig.model()->samplyProjectID.has_value());
    EXPECT_FALSE(rig.model()->samplyProjectName.has_value());
    EXPECT_TRUE(log.contains(u"Logged out from Samply."_s));
    // The revision moves by exactly one when the logout is through; only then is the store read to
    // see that the token has gone.
    ASSERT_TRUE(test::spinUntil([&] { return rig.revision() == before + 1; }));
    EXPECT_FALSE(test::runTask(rig.secrets.read(samplyTokenKey())).has_value());
    EXPECT_FALSE(log.lines().join(u'\n').contains(u"tok-a"_s)) << "the token never reaches the log";

    // Opened again, it stays on the login panel.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));
    SamplyLibraryDialog *again = rig.open();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->panel(), SamplyLibraryDialog::Panel::login);
}

TEST_F(SamplyLibraryDialogTest, EachTokensListIsFetchedOnceUntilTheRevisionMoves) {
    SamplyLibraryDialog *dialog = openLibrary();
    EXPECT_EQ(rig.fetches[u"tok-a"_s], 1);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));

    // Reopened, the cached list is there at once.
    rig.holdFetches = true;
    // Fetches are held from here on, so a list that shows without any wait can only have come from
    // the cache.
    dialog = rig.open();
    EXPECT_EQ(dialog->listArea(), SamplyLibraryDialog::ListArea::projects);
    EXPECT_EQ(rig.fetches[u"tok-a"_s], 1);

    // The refresh icon fetches again, showing the animation meanwhile. The fetch starts a turn
    // after the animation shows, so both are awaited.
    click(dialog, u"refresh"_s);
    ASSERT_TRUE(test::spinUntil([&] {
        return dialog->listArea() == SamplyLibraryDialog::ListArea::loading && rig.fetches[u"tok-a"_s] == 2;
    }));
    // The gate stays set after this. Fetches are still marked as held, but the later one for tok-b
    // passes straight through.
    rig.fetchGate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return dialog->listArea() == SamplyLibraryDialog::ListArea::projects; }));
    EXPECT_EQ(rig.fetches[u"tok-a"_s], 2);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));

    // Another token has a list of its own.
    rig.library[u"tok-b"_s] = QJsonArray{project(u"b1"_s, u"Strings"_s)};
    // The new token replaces the stored one, so the next opening asks for tok-b's list although
    // tok-a's is cached.
    rig.storeToken(u"tok-b"_s);
    dialog = rig.open();
    ASSERT_TRUE(test::spinUntil([&] { return dialog->listArea() == SamplyLibraryDialog::ListArea::projects; }));
    EXPECT_EQ(rowNames(*dialog), QStringList{u"Strings"_s});
    EXPECT_EQ(rig.fetches[u"tok-b"_s], 1);
    // Still two: loading the other token's list did not fetch this one again.
    EXPECT_EQ(rig.fetches[u"tok-a"_s], 2);
}

// The name prompt over the library, as "+ Add new" opens it.
SamplyProjectNamePrompt *openPrompt(SamplyRig &rig, SamplyLibraryDialog *dialog) {
    // The prompt is pushed over the dialog from the event loop, so the navigator's top widget is
    // awaited and then cast to the prompt type.
    click(dialog, u"addNew"_s);
    EXPECT_TRUE(test::spinUntil([&] { return qobject_cast<SamplyProjectNamePrompt *>(rig.root->top().widget) != nullptr; }));
    auto *prompt = qobject_cast<SamplyProjectNamePrompt *>(rig.root->top().widget);
    // The EXPECT above does not stop the function, so the prompt may be null here. When it exists,
    // its window must be exposed before focus and keys can be relied on. A null result is left for
    // the caller to assert.
    if (prompt != nullptr) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(prompt));
    }
    return prompt;
}

TEST_F(SamplyLibraryDialogTest, AddNewCreatesTheTypedProjectAndReloadsTheList) {
    // The export's base file name becomes the start text of the prompt, so it has to be set before
    // the prompt opens.
    rig.model()->baseFileName = u"Mix_v2"_s;
    SamplyLibraryDialog *dialog = openLibrary();
    const int before = rig.revision();
    // A null typed text means the start text is left alone, which is different from typing blanks.
    // Of the sixty characters typed in the second case, fifty are sent. Between them the cases
    // confirm by button and by the Return key.
    const struct {
        const char *name;
        QString typed;
        bool enter;
        std::string sent;
    } cases[] = {
        {"start text, Confirm", {}, false, "Mix_v2"},
        // Only the first 50 characters are taken; a name of blanks goes as it is.
        {"long name, Enter", QString(60, u'x'), true, std::string(50, 'x')},
        {"blanks", u"   "_s, false, "   "},
    };
    // Counts the finished creations. Each one moves the revision by one and causes one more fetch
    // on top of the first, so after the third case the revision is before + 3 and tok-a has been
    // fetched four times.
    int done = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SamplyProjectNamePrompt *prompt = openPrompt(rig, dialog);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->field()->text(), u"Mix_v2"_s);
        EXPECT_EQ(prompt->field()->placeholderText(), u"Insert project name"_s);
        EXPECT_TRUE(prompt->field()->hasFocus());
        if (!c.typed.isNull()) {
            // Selecting the start text makes the first typed key replace it; otherwise the typed
            // name would be joined to "Mix_v2".
            prompt->field()->selectAll();
            QTest::keyClicks(prompt->field(), c.typed);
        }
        // Answers are held before the name is confirmed, so the request stays open long enough to
        // see the creating state.
        rig.server.holdAnswers(true);
        if (c.enter) {
            QTest::keyClick(prompt->field(), Qt::Key_Return);
        } else {
            click(prompt, u"confirm"_s);
        }
        // One held answer means that the request has reached the server and the creation is really
        // under way.
        ASSERT_TRUE(test::spinUntil([&] { return rig.server.heldNow() == 1; }));
        EXPECT_TRUE(dialog->isCreating());
        EXPECT_EQ(dialog->listArea(), SamplyLibraryDialog::ListArea::creating);
        EXPECT_TRUE(dialog->findChild<QWidget *>(u"creating"_s)->isVisible());
        rig.server.holdAnswers(false);
        ++done;
        ASSERT_TRUE(test::spinUntil([&] { return rig.revision() == before + done; }));
        // Needs no wait of its own: by the time the revision has moved, the creating state must
        // already be over.
        EXPECT_FALSE(dialog->isCreating());
        EXPECT_EQ(nlohmann::json::parse(rig.bodies().back()), (nlohmann::json{{"name", c.sent}}));
        ASSERT_TRUE(test::spinUntil([&] {
            return rig.fetches[u"tok-a"_s] == 1 + done && dialog->listArea() == SamplyLibraryDialog::ListArea::projects;
        })) << "the list is fetched again";
        EXPECT_FALSE(dialog->chosenId().has_value()) << "a new project is not chosen";
    }
    EXPECT_EQ(rig.createAuthorizations.front(), "Bearer tok-a");
    EXPECT_TRUE(rig.presenter->shown.isEmpty());
}

TEST_F(SamplyLibraryDialogTest, AnEmptyOrCancelledNameCreatesNothing) {
    SamplyLibraryDialog *dialog = openLibrary();
    // Each way ends the prompt without a usable name. The last one does press Confirm, but clears
    // the start text first, so an empty name has to count as a cancel.
    const std::vector<std::pair<const char *, std::function<void(SamplyProjectNamePrompt *)>>> ways{
        {"cancel", [](SamplyProjectNamePrompt *p) { click(p, u"cancel"_s); }},
        {"outside", [](SamplyProjectNamePrompt *p) { QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(3, 3)); }},
        {"empty", [](SamplyProjectNamePrompt *p) {
             p->field()->clear();
             click(p, u"confirm"_s);
         }},
    };
    for (const auto &[name, leave] : ways) {
        SCOPED_TRACE(name);
        SamplyProjectNamePrompt *prompt = openPrompt(rig, dialog);
        ASSERT_NE(prompt, nullptr);
        leave(prompt);
        // The prompt has left the navigator once the library is on top again.
        ASSERT_TRUE(test::spinUntil([&] { return rig.root->top().widget == dialog; }));
        // The flow resumes from the event loop once the prompt has gone.
        QCoreApplication::sendPostedEvents();
        // Without these turns of the loop, a creation started late by the resumed flow would go
        // unnoticed by the checks below.
        QCoreApplication::processEvents();
        EXPECT_FALSE(dialog->isCreating());
    }
    // Checked after the three ways together: not one request was sent, and the revision never left
    // its starting value of 0.
    EXPECT_TRUE(rig.bodies().empty());
    EXPECT_EQ(rig.revision(), 0);
}

TEST_F(SamplyLibraryDialogTest, AFailedCreationShowsTheErrorAlertAndKeepsThePanelUsable) {
    // Set before the prompt is confirmed, so the server refuses the one creation this test asks
    // for.
    rig.createStatus = 500;
    SamplyLibraryDialog *dialog = openLibrary();
    SamplyProjectNamePrompt *prompt = openPrompt(rig, dialog);
    ASSERT_NE(prompt, nullptr);
    QTest::keyClicks(prompt->field(), u"Live set"_s);
    click(prompt, u"confirm"_s);
    // The prompt was on top before the alert, so waiting for just any popup would end too early;
    // the object name tells the two apart.
    ASSERT_TRUE(test::spinUntil([&] { return rig.root->top().widget->objectName() == u"samplyErrorDialog"_s; }));
    auto *alert = qobject_cast<PopupBackdrop *>(rig.root->top().widget);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->findChild<QLabel *>(u"title"_s)->text(), u"Error"_s);
    EXPECT_EQ(alert->findChild<QLabel *>(u"message"_s)->text(),
              u"Failed to create project: please check your internet connection and try again."_s);
    // The creating state ends before the alert is dismissed, so the list is already back behind
    // it.
    EXPECT_FALSE(dialog->isCreating());
    EXPECT_EQ(dialog->listArea(), SamplyLibraryDialog::ListArea::projects);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
    click(alert, u"dismiss"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.root->top().widget == dialog; }));
    EXPECT_EQ(rig.revision(), 0) << "nothing new to fetch";
    // Choosing a row and confirming it shows that the dialog still does its whole job after the
    // failure.
    QTest::mouseClick(dialog->rows().at(0), Qt::LeftButton);
    click(dialog, u"confirm"_s);
    ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));
    EXPECT_EQ(rig.model()->samplyProjectID, u"p1"_s);
    EXPECT_TRUE(rig.presenter->shown.isEmpty()) << "the alert is the only word of the failure";
}

TEST_F(SamplyLibraryDialogTest, Screenshot) {
    // Only the id is stored, without a name, because the highlight is decided by the id alone.
    rig.model()->setSamplyProjectID(u"p3"_s);
    SamplyLibraryDialog *dialog = openLibrary();
    // The picture is taken only when no download is left, so it shows the same artwork on each
    // run.
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->isLoadingArtwork(); }));
    const QList<SamplyProjectRowView *> rows = dialog->rows();
    ASSERT_EQ(rows.size(), 4);
    // The stored project is the one highlighted.
    for (int i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]->isChosen(), rows[i]->row().id == u"p3"_s);
    }
    EXPECT_EQ(dialog->chosenId(), u"p3"_s);
    // The library is a window of its own over the app: both in one picture, the dialog covering the
    // window and its card within it.
    const QRect windowArea(rig.window.mapToGlobal(QPoint()), rig.window.size());
    // Both rectangles are turned into global coordinates first, since the dialog and the window
    // each count from their own corner.
    EXPECT_TRUE(QRect(dialog->mapToGlobal(QPoint()), dialog->size()).contains(windowArea));
    EXPECT_TRUE(windowArea.contains(QRect(dialog->content()->mapToGlobal(QPoint()), dialog->content()->size())));
    QPixmap shot = rig.window.grab();
    QPainter painter(&shot);
    // The dialog is drawn at its offset from the window's corner. With the window at (120, 100)
    // and the dialog at (100, 80) that is (-20, -20), and whatever lies outside the window is cut
    // off.
    painter.drawPixmap(dialog->mapToGlobal(QPoint()) - rig.window.mapToGlobal(QPoint()), dialog->grab());
    // Painting has to end before the pixmap is handed on to be saved.
    painter.end();
    test::saveScreenshot(shot, u"kavrin-samply-library.png"_s);
}

} // namespace
} // namespace kavrin
