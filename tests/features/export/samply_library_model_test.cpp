/*
 * Tests the state behind the Samply library with no dialog: rows, search, choice, creation,
 * artwork, login and logout. The fixture's open creates the model and gives it a screen of
 * recording callbacks, so a test answers the name prompt itself and counts alerts, artwork and
 * notifications. Gates, held server answers and a movable clock stop an operation halfway, and the
 * test then checks the state in between and lets it go on. The later tests end the model during
 * such a wait, by close() or by dropping the last reference, and check what still happens
 * afterwards.
 */
#include "features/export/internal/samply_library_model.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "breakable_secret_store.h"
#include "log_capture.h"
#include "models/export/export_data_model.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "samply_rig.h"
#include "state/samply_token.h"
#include "ui/controls/network_image.h"
#include "ui/shell/app_context.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

using test::project;
using Panel = SamplyLibraryModel::Panel;
using ListArea = SamplyLibraryModel::ListArea;

// The secret store whose removals wait for `gate`, as a slow keychain would.
class HeldSecretStore final : public SecretStore {
public:
    // Keeps a reference only, so the inner store must outlive this one. Reads and writes are
    // passed on at once.
    explicit HeldSecretStore(SecretStore &inner) : inner_(inner) {}
    QCoro::Task<std::optional<QString>> read(QString key) override { return inner_.read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override { return inner_.write(std::move(key), std::move(value)); }
    QCoro::Task<> remove(QString key) override {
        // The removal stops here until the test sets the gate. The key was taken by value, so it
        // lives in the coroutine during the wait even if the caller has gone.
        co_await gate.wait();
        co_await inner_.remove(std::move(key));
    }

    OneShot<void> gate;

private:
    SecretStore &inner_;
};

// Turns the fixture's one-shot into the task the model waits on. It holds a reference, so the
// fixture's prompt has to outlive the task.
QCoro::Task<std::optional<QString>> answerOf(OneShot<std::optional<QString>> &prompt) {
    co_return co_await prompt.wait();
}

// An alert that is over at once, as if the user had dismissed it immediately, so the model's flow
// is not held up by it.
QCoro::Task<> shown() { co_return; }

class SamplyLibraryModelTest : public ::testing::Test {
protected:
    // None of these projects has artwork, so a test that uses this list causes no image downloads.
    // The middle one has no name and serves the search and the fallback text.
    void SetUp() override {
        rig.library[u"tok-a"_s] = QJsonArray{
            project(u"p1"_s, u"Live drums"_s, {}, u"Ana"_s),
            QJsonObject{{u"id"_s, u"p2"_s}},
            project(u"p3"_s, u"Drum bus"_s),
        };
    }

    // The library as the dialog opens it, its screen recorded here.
    std::shared_ptr<SamplyLibraryModel> open(const QString &token) {
        auto model = SamplyLibraryModel::create(rig.context, token);
        // These callbacks take the place of the dialog. They capture the fixture, so a model must
        // not call them after the test has ended.
        model->setScreen({
            .askProjectName = [this] {
                ++namesAsked;
                return answerOf(prompt);
            },
            .showCreationFailure = [this] {
                ++failuresShown;
                return shown();
            },
            .showArtwork = [this](const QString &address, const QPixmap &artwork) {
                artwork_[address].push_back(artwork);
            },
        });
        // A new counter for each model. The listener holds its own reference to it, so a late
        // notification from an earlier model cannot be counted for the current one.
        notified = std::make_shared<int>(0);
        model->addListener([count = notified] { ++*count; });
        return model;
    }

    // Also stores the token, which open alone does not do; the logout tests need it there to see
    // it removed.
    std::shared_ptr<SamplyLibraryModel> openLoaded() {
        rig.storeToken(u"tok-a"_s);
        auto model = open(u"tok-a"_s);
        EXPECT_TRUE(test::spinUntil([&] { return model->listArea() == ListArea::projects; }));
        return model;
    }

    // Gives the names in row order, with the substitute text for a project that has none.
    static QStringList names(const SamplyLibraryModel &model) {
        QStringList names;
        for (const auto &shown : model.rows()) {
            names << shown.row.name;
        }
        return names;
    }

    test::SamplyServices rig;
    OneShot<std::optional<QString>> prompt;
    int namesAsked = 0;
    int failuresShown = 0;
    // Pictures by address, in the order the model delivered them. A failed download is recorded
    // too, as a null picture, so the length of a list is the number of deliveries.
    std::map<QString, std::vector<QPixmap>> artwork_;
    std::shared_ptr<int> notified = std::make_shared<int>(0);
};

TEST_F(SamplyLibraryModelTest, TheListAreaFollowsTheTokensProjectList) {
    // The "failed" case has a project in its list on purpose: an empty area there can only come
    // from the failure and not from the data.
    const struct {
        const char *token;
        QJsonArray projects;
        bool fails;
        ListArea area;
        QStringList names;
    } cases[] = {
        {"loaded", QJsonArray{project(u"p1"_s, u"Live drums"_s), QJsonObject{{u"id"_s, u"p2"_s}}}, false,
         ListArea::projects, {u"Live drums"_s, u"Unnamed Project"_s}},
        {"failed", QJsonArray{project(u"p1"_s, u"Live drums"_s)}, true, ListArea::noProjects, {}},
        {"empty", QJsonArray{}, false, ListArea::noProjects, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.token);
        const QString token = QString::fromUtf8(c.token);
        rig.library[token] = c.projects;
        if (c.fails) {
            rig.failing.insert(token);
        }
        // The fetch is held so that the loading state can be seen, and the gate is new because the
        // last case has set the old one.
        rig.holdFetches = true;
        rig.fetchGate = {};
        auto model = open(token);
        EXPECT_EQ(model->panel(), Panel::library);
        EXPECT_EQ(model->listArea(), ListArea::loading);
        EXPECT_TRUE(model->rows().isEmpty());
        // The fetch starts a turn after the model asks.
        ASSERT_TRUE(test::spinUntil([&] { return rig.fetches[token] == 1; }));
        // Set only after the fetch has been counted, so the model is known to be waiting for this
        // very answer.
        rig.fetchGate.setValue();
        ASSERT_TRUE(test::spinUntil([&] { return model->listArea() != ListArea::loading; }));
        EXPECT_EQ(model->listArea(), c.area);
        EXPECT_EQ(names(*model), c.names);
        EXPECT_GE(*notified, 1) << "the dialog is told to show the list again";
    }
}

TEST_F(SamplyLibraryModelTest, TheSearchAndTheChoiceShapeTheRowsAndOnlyConfirmWritesTheExportModel) {
    // The stored project is set before the model is created, because it becomes the starting
    // choice.
    rig.model()->setSamplyProjectID(u"p3"_s);
    rig.model()->setSamplyProjectName(u"Drum bus"_s);
    auto model = openLoaded();
    // Trimmed and lower-cased to "drum", which is in "Live drums" and "Drum bus". The project
    // without a name drops out, so index 0 is p1 and index 1 is p3 in the lines below.
    model->search(u" DRUM "_s);
    EXPECT_EQ(names(*model), (QStringList{u"Live drums"_s, u"Drum bus"_s}));
    EXPECT_FALSE(model->rows()[0].chosen);
    EXPECT_TRUE(model->rows()[1].chosen) << "the export model's project starts chosen";

    // Only one project can be chosen: choosing p1 takes the mark from p3, with no second click to
    // clear it.
    model->toggleChoice(model->rows()[0].row);
    EXPECT_EQ(model->chosenId(), u"p1"_s);
    EXPECT_TRUE(model->rows()[0].chosen);
    EXPECT_FALSE(model->rows()[1].chosen);
    EXPECT_EQ(rig.model()->samplyProjectID, u"p3"_s) << "nothing is written before Confirm";
    model->confirm();
    EXPECT_EQ(rig.model()->samplyProjectID, u"p1"_s);
    EXPECT_EQ(rig.model()->samplyProjectName, u"Live drums"_s);

    // The chosen row clicked again clears the choice, and Confirm clears the export model's.
    model->toggleChoice(model->rows()[0].row);
    EXPECT_FALSE(model->chosenId().has_value());
    model->confirm();
    EXPECT_FALSE(rig.model()->samplyProjectID.has_value());
    EXPECT_FALSE(rig.model()->samplyProjectName.has_value());
}

TEST_F(SamplyLibraryModelTest, AddNewCreatesTheNamedProjectAndShowsARefusal) {
    // A cancelled prompt answers with no value and an empty one with an empty text; neither sends
    // a request. Blanks are a name like any other. Only the refused case has a body sent and
    // nothing created, so it alone shows the alert.
    const struct {
        const char *name;
        std::optional<QString> typed;
        int status;
        // The body sent, none when nothing is.
        std::optional<std::string> sent;
        bool created;
    } cases[] = {
        {"created", u"Live set"_s, 201, "Live set", true},
        {"blanks are sent as they are", u"   "_s, 201, "   ", true},
        {"refused", u"Live set"_s, 500, "Live set", false},
        {"cancelled", std::nullopt, 201, std::nullopt, false},
        {"empty", u""_s, 201, std::nullopt, false},
    };
    auto model = openLoaded();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t bodiesBefore = rig.bodies().size();
        const int revisionBefore = rig.revision();
        const int fetchesBefore = rig.fetches[u"tok-a"_s];
        const int failuresBefore = failuresShown;
        // Replaced before addNew, which starts to wait on it; the one-shot of the last case
        // already has its answer.
        prompt = {};
        rig.createStatus = c.status;
        // Held until the creating state has been checked. The cases that send nothing are not
        // affected by it.
        rig.server.holdAnswers(true);
        model->addNew();
        EXPECT_FALSE(model->isCreating()) << "nothing is created before a name";
        // Plays the user's answer: from here the flow either sends the creation or ends.
        prompt.setValue(c.typed);
        if (c.sent) {
            ASSERT_TRUE(test::spinUntil([&] { return rig.server.heldNow() == 1; }));
            EXPECT_TRUE(model->isCreating());
            EXPECT_EQ(model->listArea(), ListArea::creating);
            EXPECT_TRUE(model->rows().isEmpty());
        }
        rig.server.holdAnswers(false);
        if (c.sent) {
            // Waits for both conditions, because a refusal is complete only when the creating
            // state has ended and the alert has been counted.
            ASSERT_TRUE(test::spinUntil([&] {
                return !model->isCreating() && failuresShown == failuresBefore + (c.created ? 0 : 1);
            }));
            ASSERT_EQ(rig.bodies().size(), bodiesBefore + 1);
            EXPECT_EQ(nlohmann::json::parse(rig.bodies().back()), (nlohmann::json{{"name", *c.sent}}));
        } else {
            // Gives a request that should not exist the chance to appear before the bodies are
            // counted.
            QCoreApplication::processEvents();
            EXPECT_EQ(rig.bodies().size(), bodiesBefore);
        }
        if (c.created) {
            // The creation first moves the revision and the list is then fetched again, so the new
            // count and the shown list are awaited together.
            ASSERT_TRUE(test::spinUntil([&] {
                return rig.fetches[u"tok-a"_s] == fetchesBefore + 1 && model->listArea() == ListArea::projects;
            })) << "the list that holds the project is fetched again";
            EXPECT_EQ(rig.revision(), revisionBefore + 1);
            EXPECT_FALSE(model->chosenId().has_value()) << "a new project is not chosen";
        } else {
            EXPECT_EQ(rig.revision(), revisionBefore);
            EXPECT_EQ(model->listArea(), ListArea::projects);
        }
        // Works out to one more alert for the refused case and no more for the other four.
        EXPECT_EQ(failuresShown, failuresBefore + (c.sent && !c.created ? 1 : 0));
    }
    // The prompt was asked for once in each of the five cases, including the two that sent
    // nothing.
    EXPECT_EQ(namesAsked, 5);
    EXPECT_EQ(rig.createAuthorizations.front(), "Bearer tok-a");
    EXPECT_TRUE(rig.presenter->shown.isEmpty()) << "the alert is the only word of a refusal";
}

TEST_F(SamplyLibraryModelTest, ArtworkIsLoadedOncePerAddressAndAFailureLeavesTheFallback) {
    // One case loads and three fail in different ways: an answer without an image, an address that
    // is not http, and a download that outlasts its limit. All three failures must look the same
    // to the rows.
    const struct {
        const char *name;
        QString address;
        bool loaded;
        // The download is held and the clock moved past its limit.
        bool timesOut;
    } cases[] = {
        {"served", rig.art("ok.png"), true, false},
        {"not found", rig.art("missing.png"), false, false},
        {"not http", u"ftp://example.test/art.png"_s, false, false},
        {"too slow", rig.art("held.png"), false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case name serves as the token, so each case has its own list and artwork address.
        const QString token = QString::fromUtf8(c.name);
        rig.library[token] = QJsonArray{project(u"p1"_s, u"Live drums"_s, c.address), project(u"p2"_s, u"Bass"_s)};
        rig.server.holdAnswers(c.timesOut);
        auto model = open(token);
        ASSERT_TRUE(test::spinUntil([&] { return model->listArea() == ListArea::projects; }));
        // The clock is moved only when the download is known to be waiting at the server; moved
        // earlier, it would pass before the limit had begun to count.
        if (c.timesOut) {
            ASSERT_TRUE(test::spinUntil([&] { return rig.server.heldNow() == 1; }));
            // The rig's clock jumps by the whole limit, so the test does not really wait that
            // long.
            rig.clock.advance(kImageWaitLimit);
        }
        ASSERT_TRUE(test::spinUntil([&] { return !model->isLoadingArtwork(); }));
        // A failure is delivered as well, once and as a null picture, so the screen learns that it
        // has to keep the fallback.
        ASSERT_EQ(artwork_[c.address].size(), 1u);
        EXPECT_EQ(!artwork_[c.address].front().isNull(), c.loaded);
        EXPECT_EQ(!model->rows()[0].artwork.isNull(), c.loaded);
        EXPECT_TRUE(model->rows()[1].artwork.isNull()) << "a project without artwork loads none";

        // Shown again, the row takes what the library already has.
        model->toggleChoice(model->rows()[0].row);
        EXPECT_FALSE(model->isLoadingArtwork());
        EXPECT_EQ(!model->rows()[0].artwork.isNull(), c.loaded);
        // Still one delivery: showing the row again starts no second download, not even after a
        // failure.
        EXPECT_EQ(artwork_[c.address].size(), 1u);
        rig.server.holdAnswers(false);
    }
}

TEST_F(SamplyLibraryModelTest, LoginOpensTheSignInPageAndLogoutRemovesTheStoredToken) {
    rig.model()->setSamplyProjectID(u"p1"_s);
    rig.model()->setSamplyProjectName(u"Live drums"_s);
    test::LogCapture log;
    {
        // An empty token is what leads to the login panel; the scope ends this model before the
        // loaded one is opened.
        auto model = open(QString());
        EXPECT_EQ(model->panel(), Panel::login);
        EXPECT_TRUE(log.contains(u"Token is empty."_s));
        EXPECT_TRUE(rig.fetches.empty()) << "no list is asked for without a token";
        model->login();
        ASSERT_TRUE(test::spinUntil([&] { return !rig.opener.opened.isEmpty(); }));
        EXPECT_EQ(rig.opener.opened, QStringList{u"https://zelta.example/auth/partner/samply"_s});
        EXPECT_EQ(rig.revision(), 1);
        EXPECT_EQ(model->panel(), Panel::login) << "the library shows on the next opening";
        EXPECT_EQ(rig.model()->samplyProjectID, u"p1"_s);
    }

    auto model = openLoaded();
    // Signing in has already moved the revision, so the logout is measured from here and not from
    // zero.
    const int before = rig.revision();
    *notified = 0;
    // The panel, the single notification and the cleared project are there when this call returns.
    // The token's removal goes on afterwards, and the moved revision marks its end.
    model->logout();
    EXPECT_EQ(model->panel(), Panel::login);
    EXPECT_EQ(*notified, 1);
    EXPECT_FALSE(rig.model()->samplyProjectID.has_value());
    EXPECT_FALSE(rig.model()->samplyProjectName.has_value());
    EXPECT_TRUE(log.contains(u"Logged out from Samply."_s));
    ASSERT_TRUE(test::spinUntil([&] { return rig.revision() == before + 1; }));
    EXPECT_FALSE(test::runTask(rig.secrets.read(samplyTokenKey())).has_value());
    EXPECT_FALSE(log.lines().join(u'\n').contains(u"tok-a"_s)) << "the token never reaches the log";
}

TEST_F(SamplyLibraryModelTest, TheLogoutRemovesTheTokenThoughTheLibraryClosesMeanwhile) {
    HeldSecretStore held(rig.secrets);
    // The context is changed before the model is created from it, so the logout's removal goes to
    // the held store.
    rig.context.secrets = &held;
    auto model = openLoaded();
    const int before = rig.revision();
    model->logout();
    // Drops the test's only reference while the removal is still waiting at the gate, as a library
    // closed right after the logout would.
    model.reset();
    QCoreApplication::processEvents();
    // Read from the inner store, around the gate: the token still being there proves that the
    // removal had not happened when the model went.
    EXPECT_TRUE(test::runTask(rig.secrets.read(samplyTokenKey())).has_value());
    // Lets the removal go on with no model left. The revision must still move and the token must
    // still go.
    held.gate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return rig.revision() == before + 1; }));
    EXPECT_FALSE(test::runTask(rig.secrets.read(samplyTokenKey())).has_value());
    EXPECT_TRUE(rig.presenter->shown.isEmpty());
}

// The keychain does not answer the logout's removal: the user is told, the library shows its
// login panel, and the token is read neither in this run nor at the next start.
TEST_F(SamplyLibraryModelTest, ALogoutTheKeychainRefusedIsShownAndTheTokenIsNotReadAgain) {
    QTemporaryDir dir;
    const QString notes = dir.filePath(u"forgotten-secrets"_s);
    test::BreakableSecretStore keychain;
    RunFallbackSecretStore secrets(keychain, notes);
    rig.context.secrets = &secrets;
    // Written through the store under test, because the fixture's storeToken would put it into the
    // rig's own store.
    test::runTask(secrets.write(samplyTokenKey(), u"tok-a"_s));
    auto model = open(u"tok-a"_s);
    ASSERT_TRUE(test::spinUntil([&] { return model->listArea() == ListArea::projects; }));
    const int before = rig.revision();
    // Set only now, so that the write and the opening above work and the failure falls on the
    // logout.
    keychain.failing = 1;
    model->logout();
    ASSERT_TRUE(test::spinUntil([&] { return !rig.presenter->shown.isEmpty(); }));
    // Compares the whole list, so exactly one message was shown. It says both that the logout
    // counts and that the keychain refused.
    EXPECT_EQ(rig.presenter->shown,
              QStringList{u"You are logged out from Samply, but the keychain could not remove your Samply account (The "
                          u"name org.freedesktop.secrets was not provided); it won't be used again."_s});
    EXPECT_EQ(model->panel(), Panel::login);
    // The revision moves although the removal failed, because for the user the logout has still
    // taken place.
    EXPECT_EQ(rig.revision(), before + 1);
    EXPECT_EQ(test::runTask(secrets.read(samplyTokenKey())), std::nullopt);
    // A second store over the same keychain and notes path plays the next start. It shares no
    // memory with the first, so it can know that the token was given up only from those two.
    RunFallbackSecretStore nextStart(keychain, notes);
    EXPECT_EQ(test::runTask(nextStart.read(samplyTokenKey())), std::nullopt);
}

// The dialog closes (close(), then the navigator deletes it) while a flow waits; the work it began
// ends there, except the creation the service was asked for, which goes on for the next library.
TEST_F(SamplyLibraryModelTest, ClosingEndsTheWorkItStarted) {
    // What the flow is waiting for when the library ends: a download, the user's name, or the
    // server's answer to a creation, which it may also refuse.
    enum class Waits { artwork, name, creation, refusedCreation };
    // In the first ending close() is called and the object lives on; in the second the last
    // reference is dropped with no call to close().
    enum class Ending { closed, gone };
    const struct {
        const char *name;
        Waits waits;
        Ending ending;
    } cases[] = {
        {"artwork, closed", Waits::artwork, Ending::closed},
        {"artwork, gone", Waits::artwork, Ending::gone},
        {"name prompt, closed", Waits::name, Ending::closed},
        {"name prompt, gone", Waits::name, Ending::gone},
        {"creation, closed", Waits::creation, Ending::closed},
        {"creation, gone", Waits::creation, Ending::gone},
        {"refused creation, gone", Waits::refusedCreation, Ending::gone},
    };
    rig.storeToken(u"tok-a"_s);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        // Every case uses tok-a, so its cached list has to go or the changed project below would
        // not be fetched. The revision is read only after this.
        rig.projects.invalidate();
        const QString artwork = c.waits == Waits::artwork ? rig.art("held.png") : QString();
        rig.library[u"tok-a"_s] = QJsonArray{project(u"p1"_s, u"Live drums"_s, artwork)};
        artwork_.clear();
        failuresShown = 0;
        prompt = {};
        const std::size_t bodiesBefore = rig.bodies().size();
        const int revisionBefore = rig.revision();
        // Stops artwork downloads and creations at the server. The project list does not wait for
        // it, as the next wait shows.
        rig.server.holdAnswers(true);
        rig.createStatus = c.waits == Waits::refusedCreation ? 500 : 201;

        auto model = open(u"tok-a"_s);
        ASSERT_TRUE(test::spinUntil([&] { return model->listArea() == ListArea::projects; }));
        if (c.waits == Waits::artwork) {
            ASSERT_TRUE(test::spinUntil([&] { return rig.server.heldNow() == 1; }));
        } else {
            // Goes on to the creation only when the case asks for it; in the name cases the flow
            // stays waiting at the unanswered prompt.
            model->addNew();
            if (c.waits != Waits::name) {
                prompt.setValue(u"Live set"_s);
                ASSERT_TRUE(test::spinUntil([&] { return rig.server.heldNow() == 1; }));
                ASSERT_TRUE(model->isCreating());
            }
        }

        // The counter outlives the model, so it can still be compared after the model has been
        // destroyed.
        const int notifiedBefore = *notified;
        if (c.ending == Ending::closed) {
            model->close();
        } else {
            model.reset();
        }
        // The name arrives after the library has ended. It must not lead to a creation, which the
        // count of bodies below confirms.
        if (c.waits == Waits::name) {
            prompt.setValue(u"Live set"_s);
        }
        rig.server.holdAnswers(false);
        // The line is written when the waiting flow finds its owner gone, so it tells that the
        // flow has ended and the checks below are not early.
        ASSERT_TRUE(test::spinUntil([&] { return log.contains(u"Stopped: Its owner went."_s); }));
        if (c.waits == Waits::creation) {
            // The project exists, and the next library fetches the list that holds it.
            ASSERT_TRUE(test::spinUntil([&] { return rig.revision() == revisionBefore + 1; }));
        }
        // One more turn of the loop, so that a stray alert, picture or notification would show
        // before it is checked for.
        QCoreApplication::processEvents();

        EXPECT_TRUE(artwork_.empty()) << "no artwork is shown in a library that went";
        EXPECT_EQ(failuresShown, 0) << "no alert over a library that went";
        EXPECT_EQ(*notified, notifiedBefore) << "a library that went is not shown again";
        // Only the two creation cases had a request at the server when the library ended, so only
        // they add a body. The refused one adds it without an alert or an error message.
        const bool asked = c.waits == Waits::creation || c.waits == Waits::refusedCreation;
        EXPECT_EQ(rig.bodies().size(), bodiesBefore + (asked ? 1 : 0));
        EXPECT_TRUE(rig.presenter->shown.isEmpty());
    }
}

} // namespace
} // namespace kavrin
