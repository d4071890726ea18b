/*
 * Exercises the update screen, whose one button asks uname for the processor and then opens the
 * matching download link. The process runner and the browser are test doubles, so a test can see
 * which commands ran and which address was opened. A click starts asynchronous work, so the tests
 * that click wait for its outcome before they check anything.
 */
#include "features/login/internal/check_update.h"

#include "features/login/login_needs.h"
#include "engines/services/system_info.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "platform/url_opener.h"
#include "recording_error_presenter.h"
#include "recording_url_opener.h"
#include "run_task.h"
#include "screenshot.h"
#include "stand_in_services.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "widget_harness.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QString silicon = u"https://downloads.kavrin.app/Kavrin-arm64.dmg"_s;
const QString intel = u"https://downloads.kavrin.app/Kavrin-x64.dmg"_s;

class CheckUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.systemInfo = &systemInfo;
        context.urlOpener = &opener;
        context.errorPresenter = shown;
        standIns.wire(context);
    }

    test::InstalledTheme theme;
    test::FakeProcessRunner processes;
    SystemInfo systemInfo{processes, Paths{}};
    test::RecordingUrlOpener opener;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    test::StandInServices standIns;
    std::shared_ptr<test::RecordingErrorPresenter> shown = std::make_shared<test::RecordingErrorPresenter>();
};

TEST_F(CheckUpdateTest, DownloadOpensTheLinkForThisMacsProcessor) {
    // The padded case requires the output to be trimmed before it is compared: "  arm64  \n" must
    // lead to the same link as "arm64\n". Empty output counts as unknown.
    const struct {
        QString machine;
        QString opened;
    } cases[] = {
        {u"arm64\n"_s, silicon},
        {u"x86_64\n"_s, intel},
        {u"  arm64  \n"_s, silicon},
        // Rosetta and anything unknown get the Intel build, which runs everywhere.
        {u"i386\n"_s, intel},
        {QString(), intel},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.machine.toStdString());
        // Each case has its own runner and browser, so the call count and the opened list start
        // empty. Both must be in the context before loginNeeds reads it, and the screen is
        // declared after them so that it is destroyed first.
        test::FakeProcessRunner uname;
        uname.on(u"uname"_s, QStringList{u"-m"_s}).result.stdOut = c.machine;
        SystemInfo machine(uname, Paths{});
        test::RecordingUrlOpener browser;
        context.systemInfo = &machine;
        context.urlOpener = &browser;
        CheckUpdate screen(loginNeeds(context), silicon, intel);
        screen.resize(760, 520);
        test::showForInput(screen);
        QTest::mouseClick(screen.findChild<ZeltaTextButton *>(u"Download"_s), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !browser.opened.isEmpty(); }));
        EXPECT_EQ(browser.opened, QStringList{c.opened});
        // A single call shows that the processor is asked for once per download, and not also when
        // the screen is built.
        EXPECT_EQ(uname.calls().size(), 1u);
    }
}

TEST_F(CheckUpdateTest, ALinkThatIsNotHttpsNeverReachesTheBrowser) {
    // Answering arm64 makes the screen choose its first link, the http one; the https link for
    // Intel must not be used as a fallback.
    processes.on(u"uname"_s).result.stdOut = u"arm64\n"_s;
    test::LogCapture log;
    CheckUpdate screen(loginNeeds(context), u"http://downloads.kavrin.app/Kavrin.dmg"_s, intel);
    test::showForInput(screen);
    QTest::mouseClick(screen.findChild<ZeltaTextButton *>(u"Download"_s), Qt::LeftButton);
    // The wait is for the error message, because the browser is expected to stay unused and would
    // give nothing to wait for.
    ASSERT_TRUE(test::spinUntil([&] { return !shown->shown.isEmpty(); }));
    EXPECT_EQ(shown->shown, QStringList{u"Could not launch http://downloads.kavrin.app/Kavrin.dmg"_s});
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(log.contains(u"Uncaught error: Could not launch"_s));
}

TEST_F(CheckUpdateTest, OffersOnlyTheDownload) {
    CheckUpdate screen(loginNeeds(context), silicon, intel);
    screen.resize(760, 520);
    test::showForInput(screen);
    test::saveScreenshot(screen, u"kavrin-update.png"_s);
    EXPECT_EQ(screen.findChild<QLabel *>(u"title"_s)->text(), u"Update Available"_s);
    // The search covers nested children and any QAbstractButton, so an added button of another
    // class, such as one to skip the update, would also fail the count.
    const auto buttons = screen.findChildren<QAbstractButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->objectName(), u"Download"_s);
    // Nothing runs before the user asks.
    EXPECT_TRUE(processes.calls().empty());
}

} // namespace
} // namespace kavrin
