/*
 * Runs the dialog through the same seam the engine gets and checks when that seam's wait ends.
 * show() starts a task that awaits the seam, calls holds the task, and done() turns true once the
 * seam returns. In between, the tests click buttons found by name and read two records: how often
 * settings were opened, and which errors reached the presenter.
 */
#include "features/import/internal/cant_control_logic_dialog.h"

#include "popup_calls.h"
#include "import_screen_wiring.h"
#include "recording_error_presenter.h"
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
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QString blocked = u"macOS is blocking Zelta from controlling Logic Pro.\n\nOpen System Settings → Privacy & "
                        "Security → Automation → Zelta and turn ON \"Logic Pro\" and \"System Events\". Then quit "
                        "and reopen Zelta."_s;

struct CantControlLogicDialogTest : ::testing::Test {
    CantControlLogicDialogTest() {
        context.errorPresenter = shown;
        test::wireImportNeeds(context, standIns);
        window.resize(900, 600);
    }

    // Shows the dialog through the seam the engine gets, the call holding the seam; `done()` holds
    // once the seam's wait ends.
    void show(const QString &message) {
        // The count goes up before the throw, so the failing second try is counted too. Being a
        // coroutine, it keeps the exception in its task, and it comes out where the task is
        // awaited.
        auto openSettings = [this]() -> QCoro::Task<> {
            ++settingsOpened;
            if (settingsOpened == 2) {
                throw Failure(u"open: not found"_s);
            }
            co_return;
        };
        // Seam, text and callback are by-value parameters because the coroutine frame keeps those;
        // captures would die with this temporary lambda while the call still waits.
        calls.start([](ShowCantControlLogic seam, QString text, std::function<QCoro::Task<>()> open) -> QCoro::Task<> {
            co_await seam(std::move(text), std::move(open));
        }(showCantControlLogicDialog(importNeeds(context)), message, openSettings));
    }
    bool done() const { return calls.finished(); }

    CantControlLogicDialog *dialog() const { return window.findChild<CantControlLogicDialog *>(); }
    ZeltaTextButton *button(const QString &name) const { return dialog()->findChild<ZeltaTextButton *>(name); }

    test::InstalledTheme theme;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::StandInServices standIns;
    std::shared_ptr<test::RecordingErrorPresenter> shown = std::make_shared<test::RecordingErrorPresenter>();
    QWidget window;
    Navigator *navigator = new Navigator(&context.navigatorKey, &window);
    int settingsOpened = 0;
    test::PopupCalls calls;
};

TEST_F(CantControlLogicDialogTest, OpenSettingsKeepsItOpenAndOkClosesIt) {
    navigator->push(new QWidget);
    test::showForInput(window);
    show(blocked);
    // No spin first: the call runs up to the seam's wait inside show(), so the dialog must exist
    // when show() returns.
    ASSERT_NE(dialog(), nullptr);
    // Turns null when the dialog is deleted, which the last check relies on; a plain pointer would
    // dangle.
    QPointer<CantControlLogicDialog> open = dialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(open.data()));
    EXPECT_EQ(open->findChild<QLabel *>(u"title"_s)->text(), u"Can't control Logic Pro"_s);
    EXPECT_EQ(open->findChild<QLabel *>(u"message"_s)->width(), CantControlLogicDialog::kTextWidth);
    test::saveScreenshot(*open, u"kavrin-cant-control-logic.png"_s);

    QTest::mouseClick(button(u"Open Settings"_s), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return settingsOpened == 1; }));
    EXPECT_TRUE(open->isVisible());
    EXPECT_FALSE(done());
    // A failing "open" is shown, and the dialog stays for the next try.
    QTest::mouseClick(button(u"Open Settings"_s), Qt::LeftButton);
    // Waits for the report, not for settingsOpened == 2, which already holds before the failure is
    // thrown.
    ASSERT_TRUE(test::spinUntil([&] { return !shown->shown.isEmpty(); }));
    EXPECT_EQ(shown->shown, QStringList{u"open: not found"_s});
    EXPECT_TRUE(open->isVisible());

    QTest::mouseClick(button(u"OK"_s), Qt::LeftButton);
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
    EXPECT_EQ(settingsOpened, 2);
    EXPECT_TRUE(test::spinUntil([&] { return open.isNull(); })) << "the navigator lets it go";
}

TEST_F(CantControlLogicDialogTest, TheMessageIsShownAsTheCharactersItIs) {
    navigator->push(new QWidget);
    show(u"Zelta couldn't control Logic Pro.\n\nDetails: <b>x</b> & <a href=\"y\">z</a>"_s);
    ASSERT_NE(dialog(), nullptr);
    QTextDocument shownText;
    // Reads the label's text back as HTML. Were the message not escaped, its tags would be taken
    // as markup and the details would come out as "x & z".
    shownText.setHtml(dialog()->findChild<QLabel *>(u"message"_s)->text());
    EXPECT_EQ(shownText.toPlainText().replace(QChar::LineSeparator, u'\n'),
              u"Zelta couldn't control Logic Pro.\n\nDetails: <b>x</b> & <a href=\"y\">z</a>"_s);
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
}

TEST_F(CantControlLogicDialogTest, WithoutAViewItShowsNothing) {
    delete navigator;
    show(blocked);
    // With nowhere to show the dialog the seam must still return, or its caller would stay
    // suspended for good.
    EXPECT_TRUE(test::spinUntil([&] { return done(); }));
    EXPECT_EQ(window.findChild<CantControlLogicDialog *>(), nullptr);
}

} // namespace
} // namespace kavrin
