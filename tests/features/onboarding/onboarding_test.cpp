#include "../../ui/shell/shell_fixture.h"
#include "features/onboarding/onboarding_needs.h"
#include "base/async/detached.h"
#include "base/config/media_addresses.h"
#include "engines/services/posthog_client.h"
#include "fake_video_player.h"
#include "features/onboarding/internal/onboarding_page_view.h"
#include "features/onboarding/internal/onboarding_tour_pages.h"
#include "features/onboarding/internal/onboarding_video.h"
#include "features/onboarding/onboarding.h"
#include "log_capture.h"
#include "recording_url_opener.h"
#include "run_task.h"
#include "screenshot.h"
#include "services_sim.h"
#include "state/app_module_controller.h"
#include "state/providers.h"
#include "ui/controls/zelta_segmented_control.h"
#include "ui/controls/zelta_spinner.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"
#include "ui/platform/video_player.h"
#include "widget_harness.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using nlohmann::ordered_json;

// A frame for the fake players to show, so the pages look as they would.
QImage sampleFrame() {
    QImage frame(640, 360, QImage::Format_RGB32);
    QPainter painter(&frame);
    QLinearGradient gradient(0, 0, 640, 360);
    gradient.setColorAt(0, QColor(0x2c2c2e));
    gradient.setColorAt(1, QColor(0xff4402));
    painter.fillRect(frame.rect(), gradient);
    return frame;
}

// The tour on the root navigator over an earlier page, its events going to services-sim, its
// videos to fake players, and its slides on the manual clock.
class OnboardingTest : public ::testing::Test, public test::ShellFixture {
protected:
    enum class Players { fake, platform };

    explicit OnboardingTest(Players kind = Players::fake) {
        context.analytics = &analytics;
        context.urlOpener = &opener;
        if (kind == Players::platform) {
            // The platform's players on services-sim's clips, as the stand-in run plays them.
            context.endpoints.standInMedia = sim.url() + u"/media"_s;
            container.overrideWith(videoPlayersProvider, std::shared_ptr<VideoPlayerFactory>(makeMediaVideoPlayers()));
        } else {
            container.overrideWith(videoPlayersProvider, std::static_pointer_cast<VideoPlayerFactory>(players));
        }
        context.sessions.focusZelta = [this]() -> QCoro::Task<> {
            ++focused;
            co_return;
        };
        previous = setUncaughtErrorHandler([this](const QString &text, const QString &) { uncaught << text; });
        preferences->setValue(u"currentModule"_s, u"Export"_s);
        switchModule(container, AppModule::export_);
        root.push(new QWidget);
        tour = new Onboarding(onboardingNeeds(context));
        root.push(tour);
        root.resize(1100, 760);
        test::showForInput(root);
        // Each event is waited for before the next is sent, so they arrive in order.
        tourEvents(1);
    }
    ~OnboardingTest() override { setUncaughtErrorHandler(previous); }

    // The tour's events as services-sim received them, in order.
    std::vector<ordered_json> tourEvents(std::size_t atLeast) {
        std::vector<ordered_json> found;
        test::spinUntil([&] {
            found.clear();
            for (const auto &event : sim.events()) {
                if (event.at("event").get<std::string>().find("onboarding") != std::string::npos) {
                    found.push_back(event);
                }
            }
            return found.size() >= atLeast;
        });
        return found;
    }

    void press(ZeltaTextButton *button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A press that sends one event, waited for.
    void pressReported(ZeltaTextButton *button) {
        const std::size_t before = tourEvents(0).size();
        press(button);
        ASSERT_EQ(tourEvents(before + 1).size(), before + 1);
    }
    void pressStart() { pressReported(pageAt<OnboardingTourWelcomePage>(0)->startButton()); }
    void pressNext(int page) { pressReported(tour->tourNav(page)->nextButton()); }
    void pressPrevious(int page) { pressReported(tour->tourNav(page)->previousButton()); }
    // As drawn once the layout has caught up with the last step.
    void shoot(const QString &fileName) {
        QCoreApplication::processEvents();
        test::saveScreenshot(root, fileName);
    }
    // The slide and the logo's fade run out (the fade may start mid-slide).
    void settle() { clock.advance(OnboardingPageView::kSlide + Onboarding::kLogoFade); }

    template <typename Page>
    Page *pageAt(int index) {
        return qobject_cast<Page *>(tour->page(index));
    }

    test::FakeVideoPlayer *playerOf(OnboardingVideoTourPage *page) {
        return static_cast<test::FakeVideoPlayer *>(page->video()->player());
    }

    test::ServicesSim sim;
    PostHogClient analytics{PostHogOptions{sim.url(), u"phc_test"_s}, systemClock()};
    test::RecordingUrlOpener opener;
    std::shared_ptr<test::FakeVideoPlayers> players = std::make_shared<test::FakeVideoPlayers>();
    int focused = 0;
    QStringList uncaught;
    UncaughtErrorHandler previous;
    test::InstalledTheme theme;
    Navigator root{&context.navigatorKey};
    QPointer<Onboarding> tour;
};

using test::FakeVideoPlayer;

TEST_F(OnboardingTest, ButtonsMoveThePagesReportEachMoveAndFinishInTheImportModule) {
    test::LogCapture log;
    // Page by page: the bar's buttons and whether the logo shows.
    const struct {
        bool previous;
        QString next;
        bool logo;
    } bars[] = {
        {false, {}, true},
        {true, u"Next"_s, false},
        {true, u"Next"_s, false},
        {true, u"Next"_s, false},
        {true, u"Finish"_s, false},
    };
    const auto checkPage = [&](int index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(tour->currentPage(), index);
        EXPECT_EQ(tour->pageView()->position(), index);
        EXPECT_TRUE(tour->page(index)->isVisible());
        const OnboardingTourNav *nav = tour->tourNav(index);
        EXPECT_EQ(nav->previousButton() != nullptr, bars[index].previous);
        EXPECT_EQ(nav->nextButton() ? nav->nextButton()->label() : QString(), bars[index].next);
        EXPECT_EQ(tour->logoVisibility(), bars[index].logo ? 1.0 : 0.0);
    };
    checkPage(0);
    shoot(u"kavrin-tour-1-welcome.png"_s);

    pressStart();
    // The move is reported and under way at once; the page and the logo follow on the clock.
    EXPECT_EQ(tour->currentPage(), 1);
    clock.advance(OnboardingPageView::kSlide / 2);
    EXPECT_GT(tour->pageView()->position(), 0.0);
    EXPECT_LT(tour->pageView()->position(), 1.0);
    clock.advance(OnboardingPageView::kSlide / 2);
    checkPage(1);
    EXPECT_FALSE(tour->page(0)->isVisible());
    shoot(u"kavrin-tour-2-session.png"_s);
    for (int page = 1; page <= 3; ++page) {
        pressNext(page);
        settle();
        if (auto *video = pageAt<OnboardingVideoTourPage>(page + 1)) {
            playerOf(video)->finishLoading();
            playerOf(video)->showFrame(sampleFrame());
        }
        checkPage(page + 1);
        if (QWidget *focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
        shoot(page == 1   ? u"kavrin-tour-3-demo.png"_s
                                   : page == 2 ? u"kavrin-tour-4-import.png"_s
                                               : u"kavrin-tour-5-export.png"_s);
    }
    pressPrevious(4);
    settle();
    checkPage(3);
    pressNext(3);
    settle();
    // Back to page 0 the logo shows again.
    for (int page = 4; page >= 1; --page) {
        pressPrevious(page);
        settle();
    }
    checkPage(0);
    for (int page = 0; page <= 3; ++page) {
        page == 0 ? pressStart() : pressNext(page);
        settle();
    }
    pressNext(4);
    test::flushDeletes();

    // A new shell alone on the root, the Import module in front and remembered.
    ASSERT_EQ(root.depth(), 1);
    EXPECT_NE(qobject_cast<AppShell *>(root.top().widget), nullptr);
    EXPECT_TRUE(tour.isNull());
    EXPECT_EQ(container.read(appModuleProvider)->module, AppModule::import);
    EXPECT_EQ(preferences->getString(u"currentModule"_s), u"Import"_s);

    const std::vector<ordered_json> events = tourEvents(15);
    std::vector<int> pages;
    for (const auto &event : events) {
        if (event.at("event") == "navigating onboarding") {
            const ordered_json &page = event.at("properties").at("onboarding page");
            ASSERT_TRUE(page.is_number_integer()) << page.dump();
            pages.push_back(page.get<int>());
        }
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3, 4, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4}));
    ASSERT_EQ(events.size(), 16u);
    EXPECT_EQ(events.front().at("event"), "enter onboarding");
    EXPECT_EQ(events.back().at("event"), "exit onboarding");
    EXPECT_EQ(events.back().at("properties").at("Demo session downloaded"), "skipped");
    EXPECT_EQ(events.back().at("properties").at("preferred module"), "no choice");
    EXPECT_EQ(log.messages().filter(u"Sending PostHog event: going to page"_s).size(), 14);
    EXPECT_TRUE(log.contains(u"Sending PostHog event: exit onboarding"_s));
}

TEST_F(OnboardingTest, TheDemoIsReportedAsDownloadedOnlyOnceTheBrowserOpenedIt) {
    for (const bool opens : {false, true}) {
        SCOPED_TRACE(opens ? "opened" : "not opened");
        opener.answer = opens;
        opener.opened.clear();
        uncaught.clear();
        focused = 0;
        pressStart();
        settle();
        pressNext(1);
        settle();
        press(pageAt<OnboardingDemoSessionPage>(2)->downloadButton());
        ASSERT_TRUE(test::spinUntil([&] { return !opener.opened.isEmpty(); }));
        QTest::qWait(0);
        ASSERT_EQ(opener.opened.size(), 1);
        EXPECT_EQ(QUrl(opener.opened.front()).toString(QUrl::FullyEncoded), mediaAddress(u"Test%20material.zip"_s));
        EXPECT_TRUE(opener.opened.front().startsWith(u"https://"_s));
        EXPECT_EQ(focused, opens ? 1 : 0);
        EXPECT_EQ(tour->demoDownloaded(), opens);
        EXPECT_EQ(uncaught.filter(u"Could not launch "_s).size(), opens ? 0 : 1);
        // Finishing from page 4 reports it.
        pressNext(2);
        settle();
        pressNext(3);
        settle();
        pressNext(4);
        const std::vector<ordered_json> events = tourEvents(opens ? 12 : 6);
        ASSERT_EQ(events.back().at("event"), "exit onboarding");
        EXPECT_EQ(events.back().at("properties").at("Demo session downloaded"), opens ? "yes" : "skipped");
        if (!opens) {
            // Take the tour again; it starts afresh.
            test::flushDeletes();
            tour = new Onboarding(onboardingNeeds(context));
            root.push(tour);
            EXPECT_EQ(tour->currentPage(), 0);
            EXPECT_FALSE(tour->demoDownloaded());
            ASSERT_EQ(tourEvents(7).back().at("event"), "enter onboarding");
        }
    }
}

// Settings that can't be written (a full disk): "Finish" says so and stays on the tour, and a press
// once they can be written ends it.
TEST_F(OnboardingTest, AFinishThatCouldNotBeSavedIsShownAndWorksOnceItCan) {
    pressStart();
    settle();
    for (int page = 1; page <= 3; ++page) {
        pressNext(page);
        settle();
    }
    preferences->refuseWrites = true;
    press(tour->tourNav(4)->nextButton());
    test::flushDeletes();
    ASSERT_FALSE(tour.isNull());
    EXPECT_EQ(root.top().widget, tour.data());
    ASSERT_EQ(shown->shown.size(), 1);
    EXPECT_EQ(shown->shown.front(), u"The tour could not be finished (Could not write the setting \"currentModule\"). "
                                    u"Free some disk space or make the settings writable, then press \"Finish\" again."_s);
    EXPECT_EQ(preferences->getString(u"currentModule"_s), u"Export"_s);

    preferences->refuseWrites = false;
    pressNext(4);
    test::flushDeletes();
    ASSERT_EQ(root.depth(), 1);
    EXPECT_NE(qobject_cast<AppShell *>(root.top().widget), nullptr);
    EXPECT_EQ(preferences->getString(u"currentModule"_s), u"Import"_s);
    EXPECT_EQ(shown->shown.size(), 1);
    std::size_t exits = 0;
    for (const auto &event : tourEvents(6)) {
        exits += event.at("event") == "exit onboarding" ? 1 : 0;
    }
    EXPECT_EQ(exits, 1u);
}

TEST_F(OnboardingTest, ASwipeMovesAPageAndReportsNothing) {
    const auto swipe = [&](std::initializer_list<int> moves) {
        const QPointF at(500, 300);
        const auto send = [&](Qt::ScrollPhase phase, int dx) {
            QWheelEvent event(at, tour->pageView()->mapToGlobal(at), QPoint(dx, 0), QPoint(dx * 8, 0), Qt::NoButton,
                              Qt::NoModifier, phase, false, Qt::MouseEventSynthesizedBySystem);
            QCoreApplication::sendEvent(tour->pageView(), &event);
        };
        send(Qt::ScrollBegin, 0);
        for (const int dx : moves) {
            send(Qt::ScrollUpdate, dx);
        }
        send(Qt::ScrollEnd, 0);
        settle();
    };
    const struct {
        const char *name;
        std::initializer_list<int> moves;
        int page;
    } cases[] = {
        {"a short swipe springs back", {-40, -40}, 0},
        {"past the threshold: the next page", {-100, -100}, 1},
        {"on to the next", {-300, -300}, 2},
        {"back", {200}, 1},
        {"back to the first, logo and all", {150, 150}, 0},
        {"not before the first", {400}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        swipe(c.moves);
        EXPECT_EQ(tour->currentPage(), c.page);
        EXPECT_EQ(tour->pageView()->position(), c.page);
        EXPECT_EQ(tour->logoVisibility(), c.page == 0 ? 1.0 : 0.0);
    }
    // A button after the swipes: its one event is the first since "enter onboarding".
    pressStart();
    const std::vector<ordered_json> events = tourEvents(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.at(0).at("event"), "enter onboarding");
    EXPECT_EQ(events.at(1).at("event"), "navigating onboarding");
    EXPECT_EQ(events.at(1).at("properties").at("onboarding page"), 1);
}

TEST_F(OnboardingTest, EachVideoPageLoadsLoopsAndFollowsItsOwnDawChoice) {
    // No player before a video page comes into view.
    EXPECT_TRUE(players->made.empty());
    pressStart();
    settle();
    pressNext(1);
    settle();
    EXPECT_TRUE(players->made.empty());
    pressNext(2);
    settle();
    auto *import = pageAt<OnboardingImportTourPage>(3);
    ASSERT_EQ(players->made.size(), 1u);
    FakeVideoPlayer *first = playerOf(import);
    EXPECT_EQ(first->address, QUrl(mediaAddress(u"ProTools_Import_Onboarding.mp4"_s)));
    EXPECT_TRUE(import->video()->spinner()->isVisible());
    EXPECT_FALSE(first->playing);
    first->finishLoading();
    EXPECT_TRUE(first->looping);
    EXPECT_TRUE(first->playing);
    EXPECT_FALSE(import->video()->spinner()->isVisible());

    // Logic Pro: a new player for the other video, the old one released, the spinner back.
    QTest::mouseClick(import->dawToggle()->control(), Qt::LeftButton, {},
                      import->dawToggle()->control()->segmentRect(1).center().toPoint());
    EXPECT_TRUE(import->logicPro());
    EXPECT_EQ(players->live(), 1);
    QPointer<FakeVideoPlayer> logic = playerOf(import);
    EXPECT_EQ(logic->address, QUrl(mediaAddress(u"LogicPro_Import_onboarding.mp4"_s)));
    EXPECT_TRUE(import->video()->spinner()->isVisible());
    logic->finishLoading();
    EXPECT_TRUE(logic->playing && logic->looping);

    // The export page starts at Pro Tools whatever the import page chose; page 3 out of view pauses.
    pressNext(3);
    settle();
    auto *exportPage = pageAt<OnboardingExportTourPage>(4);
    EXPECT_FALSE(exportPage->logicPro());
    EXPECT_EQ(playerOf(exportPage)->address, QUrl(mediaAddress(u"ProTools_Export_Onboarding.mp4"_s)));
    EXPECT_FALSE(logic->playing);
    // A video that cannot load keeps its spinner and reports why.
    playerOf(exportPage)->failLoading(u"no route to host"_s);
    EXPECT_TRUE(exportPage->video()->spinner()->isVisible());
    EXPECT_FALSE(exportPage->video()->ready());
    EXPECT_EQ(uncaught.filter(u"ProTools_Export_Onboarding.mp4 could not be loaded: no route to host"_s).size(), 1);
    pressPrevious(4);
    settle();
    EXPECT_TRUE(logic->playing);

    // Closing the tour releases every player.
    root.pop();
    test::flushDeletes();
    EXPECT_EQ(players->live(), 0);
}

} // namespace
} // namespace kavrin

namespace kavrin {
namespace {

class OnboardingClipsTest : public OnboardingTest {
protected:
    OnboardingClipsTest() : OnboardingTest(Players::platform) {}

    // Until the page's video draws frames of its own clip.
    static bool playsFrames(OnboardingVideoTourPage *page, int frames = 2) {
        OnboardingVideo *video = page->video();
        int shown = 0;
        QImage last;
        return test::spinUntil([&] {
            if (video->ready() && !video->frame().isNull() && video->frame().cacheKey() != last.cacheKey()) {
                last = video->frame();
                ++shown;
            }
            return shown >= frames;
        }, 20s);
    }
};

// The tour as a new user walks it, with the platform's media players on the stand-in's clips: each
// video plays, one is swapped for the other DAW's while it plays, and "Finish" releases them all on
// the way to the shell. Under the sanitizers this shows any fault in what the frames hold.
TEST_F(OnboardingClipsTest, TheStandInClipsPlayAndFinishEndsInTheShell) {
    pressStart();
    settle();
    pressNext(1);
    settle();
    pressNext(2);
    settle();
    auto *import = pageAt<OnboardingImportTourPage>(3);
    ASSERT_TRUE(playsFrames(import));
    QTest::mouseClick(import->dawToggle()->control(), Qt::LeftButton, {},
                      import->dawToggle()->control()->segmentRect(1).center().toPoint());
    ASSERT_TRUE(playsFrames(import));
    pressNext(3);
    settle();
    ASSERT_TRUE(playsFrames(pageAt<OnboardingExportTourPage>(4)));
    pressNext(4);
    test::flushDeletes();
    EXPECT_TRUE(tour.isNull());
    ASSERT_EQ(root.depth(), 1);
    EXPECT_NE(qobject_cast<AppShell *>(root.top().widget), nullptr);
    EXPECT_TRUE(uncaught.isEmpty()) << uncaught.join(u'\n').toStdString();
}

} // namespace
} // namespace kavrin
