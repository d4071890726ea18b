/*
 * Clicks the app bar's refresh button and checks the notices and route outputs that follow. The
 * fixture swaps in DAW services backed by a fake process runner, puts Pro Tools in the state
 * stores, then builds a window with the bar above a page button. A refresh runs the output script
 * and, if that succeeds, the bus script, whose answers end up in the route output store. Tests
 * script the answers first, click through the real window, then look at the cards, the routes and
 * the number of script runs.
 */
#include "ui/shell/zelta_app_bar.h"

#include "engines/daw/daw_outputs.h"
#include "engines/daw/daw_services.h"
#include "ui/shell/daw_notices.h"
#include "ui/shell/widget_daw_view.h"
#include "screenshot.h"
#include "shell_fixture.h"
#include "state/providers.h"
#include "widget_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QString outputPage = u"Checked.\nActive. Analog 1-2\nStereo\n"_s;
// Two active buses, the first followed by an output name. The tests expect routes named Main Out
// and Drum Bus, so Analog 1-2 must not become a route of its own.
const QString busPage = u"Checked.\nActive. Main Out\nStereo\nAnalog 1-2\nChecked.\nActive. Drum Bus\nStereo\n"_s;

// The Import page as a user sees it: the app bar on top, a button of the page in its left half,
// and the app's own outputs read behind the bar's refresh, its scripts played by the fake runner.
class AppBarNoticesTest : public ::testing::Test, public test::ShellFixture {
protected:
    AppBarNoticesTest() {
        // Overridden before the bar is built and before any script can run, so the reads go to the
        // fake runner.
        container.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = clock,
                                   .processes = processes,
                                   .ptslAddress = u"127.0.0.1:1"_s,
                                   .applications = applications.path(),
                               }));
        context.getOutputs = [this](QWidget *view) { return readDawOutputs(context, view); };
        // No preferences to read: Pro Tools counts as English, so no dialog stands in the way.
        processes.on(u"defaults"_s).result.exitCode = 1;
        container.read(utilityStatesProvider)->daw = RunningDaw::proTools;
        container.read(utilityStatesProvider)->setDawSession(Daw::protools);
        const auto session = container.read(sessionInfoProvider);
        session->setSessionName(u"Demo Song"_s);
        session->setSessionSampleRate(48000);
        session->setSessionBitDepth(24);

        window.resize(1000, 640);
        auto *column = new QVBoxLayout(&window);
        bar = new ZeltaAppBar(context, true, false, false, &window);
        column->addWidget(bar);
        pageButton = new QPushButton(u"Import files"_s, &window);
        pageButton->setFixedSize(300, 200);
        column->addWidget(pageButton, 1, Qt::AlignLeft | Qt::AlignVCenter);
        QObject::connect(pageButton, &QPushButton::clicked, [this] { ++pageClicks; });
        test::showForInput(window);
    }

    void answerOutputScript(int exitCode, const QString &stdErr) {
        // Bound by reference because the rule is filled in after it has been added; a copy would
        // leave the runner's own rule unchanged.
        auto &rule = processes.onContaining(u"osascript"_s, u"-- kavrin:ioSetupOutputs"_s);
        rule.result.exitCode = exitCode;
        rule.result.stdErr = stdErr;
        // The rule answers one run and is then used up. Calling this helper twice therefore queues
        // two answers, such as a failure and then a success.
        rule.times = 1;
    }
    void answerBusScript(const QString &stdErr) {
        auto &rule = processes.onContaining(u"osascript"_s, u"-- kavrin:ioSetupBuses"_s);
        rule.result.stdErr = stdErr;
        rule.times = 1;
    }

    // Sent to the native window rather than to a widget, so a card lying over the target would
    // take the click.
    void clickAt(QPoint point) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point); }
    void clickChild(QWidget *parent, const QString &name) {
        QWidget *target = parent->findChild<QWidget *>(name);
        // ASSERT_NE returns from this helper only; the calling test is marked failed but carries
        // on.
        ASSERT_NE(target, nullptr) << name.toStdString();
        clickAt(target->mapTo(&window, target->rect().center()));
    }
    // Goes through the bar's own button, so the whole path from click to notice is under test.
    void clickRefresh() { clickChild(bar, u"routingRefresh"_s); }

    QList<QWidget *> cards() { return DawNotices::of(&window)->cards(); }
    QStringList routeNames() {
        QStringList names;
        for (const RouteOutput &route : container.read(routeOutputProvider)->routeOutputs) {
            names << route.getDisplayName();
        }
        return names;
    }
    int scriptRuns(const QString &step) {
        int runs = 0;
        for (const ProcessRequest &call : processes.calls()) {
            // The step marker sits inside the script text, so the arguments are joined and
            // searched as one string.
            runs += call.args.join(u' ').contains(step) ? 1 : 0;
        }
        return runs;
    }

    // Declared ahead of the window, so it is constructed before the window and destroyed after it.
    test::InstalledTheme theme;
    QTemporaryDir applications;
    QWidget window;
    // The window is the parent of the bar and the page button and deletes them; these are plain
    // observers.
    ZeltaAppBar *bar = nullptr;
    QPushButton *pageButton = nullptr;
    int pageClicks = 0;
};

TEST_F(AppBarNoticesTest, TheLoadingNoticeCoversOnlyTheRightHalfWhileTheOutputsAreRead) {
    // The script never finishes, which keeps the loading card up for the checks below.
    processes.onContaining(u"osascript"_s, u"-- kavrin:ioSetupOutputs"_s).hangs = true;
    clickRefresh();

    ASSERT_EQ(cards().size(), 1);
    QWidget *card = cards().front();
    EXPECT_EQ(card->findChild<QLabel *>(u"dawNoticeText"_s)->text(), u"Reading your DAW settings..hold on."_s);
    // At a width of 1000 the card has to start at x = 500 or further right. The page button is 300
    // wide and left aligned, so it stays clear of the card.
    EXPECT_GE(card->geometry().left(), window.width() / 2);
    EXPECT_LE(card->geometry().right(), window.width());
    EXPECT_NEAR(card->geometry().center().y(), window.height() / 2, 1);

    clickAt(pageButton->mapTo(&window, pageButton->rect().center()));
    EXPECT_EQ(pageClicks, 1);
}

TEST_F(AppBarNoticesTest, ASuccessfulReadFillsTheOutputsAndTakesTheNoticeAway) {
    // A successful read has to replace the list, not add to it: this entry must be gone from the
    // names compared below.
    container.read(routeOutputProvider)->routeOutputs.push_back(RouteOutput{u"Stale"_s, u"bus"_s});
    answerOutputScript(0, outputPage);
    answerBusScript(busPage);
    clickRefresh();
    test::flushDeletes();

    EXPECT_EQ(routeNames(), (QStringList{u"Main Out"_s, u"Drum Bus"_s}));
    EXPECT_TRUE(cards().isEmpty());
    EXPECT_EQ(scriptRuns(u"-- kavrin:ioSetupBuses"_s), 1);
}

TEST_F(AppBarNoticesTest, AFailedReadShowsTheErrorNoticeWhoseButtonsRetryOrCancel) {
    struct Case {
        const char *name;
        QString button;
        QStringList routesAfter;
        int outputReads;
    };
    const Case cases[] = {
        {"Retry reads again", u"dawNoticeRetry"_s, {u"Main Out"_s, u"Drum Bus"_s}, 2},
        {"Cancel only closes it", u"dawNoticeCancel"_s, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The runner keeps its calls across rounds, so reads are counted from here. Retry goes
        // from 0 to 2, then Cancel from 2 to 3, which is one read.
        const int readsBefore = scriptRuns(u"-- kavrin:ioSetupOutputs"_s);
        answerOutputScript(1, u"execution error: Pro Tools got an error: Can't get window \"I/O Setup\". (-1728)"_s);
        answerOutputScript(0, outputPage);
        answerBusScript(busPage);
        clickRefresh();

        ASSERT_EQ(cards().size(), 1);
        QWidget *card = cards().front();
        EXPECT_EQ(card->objectName(), u"dawErrorNotice"_s);
        EXPECT_EQ(card->findChild<QLabel *>(u"dawNoticeTitle"_s)->text(), u"Failed to read Pro Tools I/O Setup"_s);
        EXPECT_EQ(card->findChild<QLabel *>(u"dawNoticeLine"_s)->text(), u"Make sure Pro Tools is open and accessible"_s);
        EXPECT_GE(card->geometry().left(), window.width() / 2);
        if (c.outputReads == 2) {
            test::saveScreenshot(window, u"daw-read-error-notice.png"_s);
        }

        clickChild(card, c.button);
        test::flushDeletes();
        EXPECT_TRUE(cards().isEmpty());
        EXPECT_EQ(routeNames(), c.routesAfter);
        EXPECT_EQ(scriptRuns(u"-- kavrin:ioSetupOutputs"_s) - readsBefore, c.outputReads);
        // Empties what the Retry round read; otherwise Cancel's expected empty list would fail on
        // the old routes.
        container.read(routeOutputProvider)->routeOutputs.clear();
    }
}

} // namespace
} // namespace kavrin
