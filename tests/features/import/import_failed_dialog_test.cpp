#include "features/import/internal/import_failed_dialog.h"

#include "engines/daw/daw_services.h"
#include "engines/daw/import_error_texts.h"
#include "fake_clock.h"
#include "popup_calls.h"
#include "import_screen_wiring.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "screenshot.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/navigator.h"
#include "widget_harness.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Wraps a type in the JSON shape humanizeImportError reads: PT_HostIsBusy becomes
// {"command_error_type": "PT_HostIsBusy"}. The text goes in unescaped, so the type must hold no
// quotes or backslashes.
QString ptError(const QString &type) { return u"{\"command_error_type\": \"%1\"}"_s.arg(type); }

// Answers every run at once after telling `onRun`; records the scripts' programs.
class CallbackRunner final : public ProcessRunner {
public:
    std::function<void()> onRun;
    QStringList programs;

    // The request is taken by value, so the coroutine owns it. `onRun` is called before the result
    // is returned, which lets a test change the world while the dialog's code is still waiting for
    // this process.
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        programs << request.program;
        if (onRun) {
            onRun();
        }
        co_return ProcessResult{};
    }
};

// One row of the table: the failures as reported, the groups they should make, and the text those
// groups should give.
struct GroupingCase {
    const char *name;
    std::vector<ImportFailure> failures;
    std::vector<ImportFailureGroup> groups;
    QString text;
};

TEST(ImportFailureGroups, GroupByMessageInFirstSeenOrder) {
    // The expected messages come from humanizeImportError itself, so a change of wording does not
    // break the table.
    const QString busy = humanizeImportError(ptError(u"PT_HostIsBusy"_s));
    const QString missing = humanizeImportError(ptError(u"PT_FileNotFound"_s));
    const QString noTrack = humanizeImportError(ptError(u"PT_NoTrackFound"_s));
    const QString unknown = humanizeImportError(QString());
    // Two raw texts that give one message make one group.
    ASSERT_EQ(noTrack, humanizeImportError(ptError(u"PT_NoTracksFound"_s)));
    // The four messages must differ, or the cases that expect separate groups would prove nothing.
    ASSERT_EQ(QSet<QString>({busy, missing, noTrack, unknown}).size(), 4);

    // A repeated name stays twice in its group but is written once in the text. Blocks are parted
    // by a blank line: Bass DI and Synth share the first block, since their message was seen
    // first, although Kick In failed between them.
    const GroupingCase cases[] = {
        {"One", {{u"Kick In"_s, ptError(u"PT_HostIsBusy"_s)}}, {{busy, {u"Kick In"_s}}}, u"Kick In:\n"_s + busy},
        {"SameNameTwiceIsNamedOnce",
         {{u"Kick In"_s, ptError(u"PT_HostIsBusy"_s)}, {u"Kick In"_s, ptError(u"PT_HostIsBusy"_s)}},
         {{busy, {u"Kick In"_s, u"Kick In"_s}}},
         u"Kick In:\n"_s + busy},
        {"SameMessageFromOtherRawTexts",
         {{u"Kick In"_s, ptError(u"PT_NoTrackFound"_s)}, {u"Snare"_s, ptError(u"PT_NoTracksFound"_s)}},
         {{noTrack, {u"Kick In"_s, u"Snare"_s}}},
         u"Kick In, Snare:\n"_s + noTrack},
        {"GroupsInFirstSeenOrder",
         {{u"Bass DI"_s, ptError(u"PT_FileNotFound"_s)},
          {u"Kick In"_s, ptError(u"PT_HostIsBusy"_s)},
          {u"Synth"_s, ptError(u"PT_FileNotFound"_s)}},
         {{missing, {u"Bass DI"_s, u"Synth"_s}}, {busy, {u"Kick In"_s}}},
         u"Bass DI, Synth:\n"_s + missing + u"\n\nKick In:\n"_s + busy},
        {"MissingNameIsTrackAndMissingErrorIsTheEmptyText",
         {{QString(), ptError(u"PT_HostIsBusy"_s)}, {u"Pad"_s, QString()}},
         {{busy, {u"track"_s}}, {unknown, {u"Pad"_s}}},
         u"track:\n"_s + busy + u"\n\nPad:\n"_s + unknown},
        {"Empty", {}, {}, QString()},
    };
    for (const GroupingCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto groups = groupImportFailures(c.failures);
        EXPECT_EQ(groups, c.groups);
        EXPECT_EQ(importFailedText(groups), c.text);
    }
}

struct ImportFailedDialogTest : ::testing::Test {
    // The DAW services are overridden before anything is started, so the process run by the
    // dialog's code lands in `processes` and not on the machine.
    ImportFailedDialogTest() {
        container.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = clock,
                                   .processes = processes,
                                   .executablePath = u"/Applications/Zelta!.app/Contents/MacOS/Zelta!"_s}));
        context.notifications = &notifications;
        test::wireImportNeeds(context, standIns);
        window.resize(900, 600);
        navigator->push(page);
    }

    // Starts the call and returns without waiting for the dialog to close; tests follow it through
    // done() and dialog().
    void show(std::vector<ImportFailure> failures) {
        calls.start(showImportFailedDialog(page, importNeeds(context), std::move(failures)));
    }
    bool done() const { return calls.finished(); }

    // Null until the dialog has been built and again once it is deleted, so it serves as the
    // condition to spin on.
    ImportFailedDialog *dialog() const { return window.findChild<ImportFailedDialog *>(); }

    // Members are destroyed in reverse order: `calls` goes first, and the window goes while
    // `context`, whose key the navigator was given, still stands.
    test::InstalledTheme theme;
    test::FakeClock clock;
    CallbackRunner processes;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::RecordingNotifications notifications;
    test::StandInServices standIns;
    QWidget window;
    Navigator *navigator = new Navigator(&context.navigatorKey, &window);
    // A QPointer turns null when the page is deleted, so a test can delete the page and the
    // fixture holds no dangling pointer.
    QPointer<QWidget> page = new QWidget;
    test::PopupCalls calls;
};

TEST_F(ImportFailedDialogTest, ShowsThePlainTextAndClosesOnAClickOutside) {
    test::showForInput(window);
    const QString busy = humanizeImportError(ptError(u"PT_HostIsBusy"_s));
    const QString missing = humanizeImportError(ptError(u"PT_FileNotFound"_s));
    // The first name holds markup and an ampersand: shown as rich text it would lose its tags, so
    // the plain text below must match it character for character.
    show({{u"<b>Kick</b> & Co"_s, ptError(u"PT_HostIsBusy"_s)}, {u"Vox"_s, ptError(u"PT_FileNotFound"_s)}});
    ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
    QPointer<ImportFailedDialog> shown = dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.data()));

    // The notification carries the first group's message alone, while the dialog lists both
    // groups.
    EXPECT_EQ(notifications.events,
              (QStringList{u"create lasting 1: Zelta! import failed"_s, u"show 1: "_s + busy})) << "left on screen";
    EXPECT_EQ(processes.programs, QStringList{u"osascript"_s}) << "the app came to the front";
    EXPECT_EQ(shown->findChild<QLabel *>(u"title"_s)->text(), u"Import failed"_s);
    const auto *text = shown->findChild<QTextEdit *>(u"message"_s);
    EXPECT_EQ(text->toPlainText(), u"<b>Kick</b> & Co:\n"_s + busy + u"\n\nVox:\n"_s + missing);
    EXPECT_EQ(text->width(), ImportFailedDialog::kTextWidth);
    const auto *ok = shown->findChild<ZeltaTextButton *>(u"OK"_s);
    EXPECT_EQ(ok->width(), ImportFailedDialog::kButtonWidth);
    EXPECT_EQ(ok->variant(), ZeltaTextButtonVariant::primary);
    EXPECT_EQ(ok->size(), Sizes::md);
    const QWidget *card = shown->content();
    // One pixel of slack covers the rounding of halves.
    EXPECT_NEAR(ok->geometry().center().x(), card->width() / 2, 1) << "centred";
    test::saveScreenshot(*shown, u"kavrin-import-failed.png"_s);
    // The call stays unfinished for as long as the dialog is open.
    EXPECT_FALSE(done());

    // The point is near the dialog's top left corner, on the dialog widget but outside its centred
    // card.
    QTest::mouseClick(shown.data(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
    // The null pointer shows that the dialog was deleted and not just hidden; a depth of 1 leaves
    // the page alone on the navigator.
    EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); }));
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(ImportFailedDialogTest, OkClosesIt) {
    test::showForInput(window);
    show({{u"Kick In"_s, ptError(u"PT_HostIsBusy"_s)}});
    ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
    QPointer<ImportFailedDialog> shown = dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.data()));
    QTest::mouseClick(shown->findChild<ZeltaTextButton *>(u"OK"_s), Qt::LeftButton);
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
    EXPECT_TRUE(test::spinUntil([&] { return shown.isNull(); }));
}

TEST_F(ImportFailedDialogTest, ALongReportScrolls) {
    // Each gives a message of its own, so each is a block.
    const QString raw = u"{\"command_error_type\": \"PT_InvalidParameter\", \"command_error_message\": \"odd %1\"}"_s;
    std::vector<ImportFailure> failures;
    for (int i = 0; i < 40; ++i) {
        failures.push_back({u"Track %1"_s.arg(i), raw.arg(i)});
    }
    test::showForInput(window);
    show(failures);
    ASSERT_TRUE(test::spinUntil([&] { return dialog() != nullptr; }));
    const auto *text = dialog()->findChild<QTextEdit *>(u"message"_s);
    // The text box stops growing at its greatest height, and a scroll range above 0 shows that the
    // rest is still reachable.
    EXPECT_EQ(text->height(), ImportFailedDialog::kMaxTextHeight);
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
}

TEST_F(ImportFailedDialogTest, APageGoneDuringTheNoticeGetsNoDialog) {
    // The page is deleted inside the osascript run, after the notification but before the dialog
    // would be built on it.
    processes.onRun = [this] { delete page.data(); };
    show({{u"Kick In"_s, ptError(u"PT_HostIsBusy"_s)}});
    // No dialog is there to be closed, so the call has to finish by itself.
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
    EXPECT_EQ(notifications.events.size(), 2);
    EXPECT_EQ(processes.programs, QStringList{u"osascript"_s});
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(ImportFailedDialogTest, WithoutARootNavigatorThePagesOwnShowsIt) {
    QWidget other;
    auto *own = new Navigator(nullptr, &other);
    auto *ownPage = new QWidget;
    own->push(ownPage);
    // With the fixture's navigator gone there is no root navigator. `own` was made with a null
    // key, so it can be found just through the page it holds.
    delete navigator;
    calls.start(showImportFailedDialog(ownPage, importNeeds(context), {{u"Kick In"_s, ptError(u"PT_HostIsBusy"_s)}}));
    ASSERT_TRUE(test::spinUntil([&] { return other.findChild<ImportFailedDialog *>() != nullptr; }));
    // Depth 2 is the page and the dialog above it.
    EXPECT_EQ(own->depth(), 2);
    QTest::keyClick(other.findChild<ImportFailedDialog *>(), Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
}

TEST_F(ImportFailedDialogTest, AnEmptyListShowsNothing) {
    show({});
    // Checked without spinning the loop: an empty list ends the call before it waits for anything.
    EXPECT_TRUE(done());
    EXPECT_TRUE(notifications.events.isEmpty());
    EXPECT_TRUE(processes.programs.isEmpty());
}

} // namespace
} // namespace kavrin
