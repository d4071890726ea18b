/*
 * Checks what the Import screen does from its opening to its first files: it reads the stored
 * preferences into the stores, probes the local server, offers the settings page once, sends its
 * start-up notice and warns about the language of Pro Tools. Each test puts preferences and
 * process answers into a HomeRig first and then calls open(), since the screen reads them as it
 * starts. Waits of the screen pass only when a test advances the rig's manual clock. Work that
 * takes real time, such as connections and queued events, is waited for with spinUntil or
 * processEvents, and several checks count lines in the captured log.
 */
#include "features/import/home.h"

#include "base/config/app_info.h"
#include "features/kit/home_preferences.h"
#include "home_rig.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "standin_http_server.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/zelta_app_bar.h"

#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTcpServer>

#include <atomic>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// A loopback port nothing listens on yet.
int freePort() {
    // Port 0 lets the system pick a free port. The probe stops listening when it is destroyed on
    // return, so connections to that port are refused until a test listens there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

int countOf(const test::LogCapture &log, const QString &text) {
    // Counts messages that contain the text, case-sensitively, each once. A shorter text therefore
    // gathers several kinds: "Server is" finds both "Server is running" and "Server is not
    // running".
    return int(log.messages().filter(text).size());
}

// Corrupt or mistyped values: each is logged, its store keeps its default and the stored text is
// left for the user; the rest of the start-up still runs.
TEST(HomePreferences, AValueOfTheWrongKindKeepsItsDefaultAndTheStartUpGoesOn) {
    struct Bad {
        QString key;
        QString stored;
    };
    // Some of these are well-formed but of the wrong kind: the classes are valid JSON, yet an
    // object where a list is needed, and "2" is a number where a bool is needed.
    const std::vector<Bad> bad{
        {u"classesConfigTest1"_s, u"{\"id\": \"Drums\"}"_s},
        {u"moveTracks"_s, u"yes"_s},
        {u"trackHeight"_s, u"tall"_s},
        {u"isStereoMonoActive"_s, u"2"_s},
        {u"stereoMono"_s, u"[1, 2]"_s},
        {u"isStripSilenceActive"_s, u"maybe"_s},
        {u"stripTreshold"_s, u"loud"_s},
        {u"clipEnd"_s, u""_s},
        {u"crossFade"_s, u"on"_s},
        {u"isRoutingActive"_s, u"[]"_s},
        {u"isPreferencesSetTest"_s, u"sure"_s},
    };
    test::LocalServerChild server;
    test::HomeRig rig(server.port());
    for (const Bad &entry : bad) {
        rig.preferences->setValue(entry.key, entry.stored);
    }
    // Good values beside them still arrive, read as their kinds.
    rig.preferences->setValue(u"minimunTime"_s, u"2.5"_s);
    // Looks like a number but has to arrive as the text "2", while "2.5" above arrives as a
    // number: the kind the store asks for decides, not the look of the value.
    rig.preferences->setValue(u"renamingStyle"_s, u"2"_s);
    rig.runningDaws(true, false);
    // Set up before open(), so that it catches what is logged while the preferences are read.
    test::LogCapture log;

    Home *home = rig.open(true);
    auto utility = rig.container.read(utilityStatesProvider);
    ASSERT_TRUE(test::spinUntil([&] { return utility->daw == RunningDaw::proTools; }));
    QCoreApplication::processEvents();
    // The chooser asked for by open(true) still comes, and once, so the bad values did not cut the
    // start-up short.
    EXPECT_EQ(rig.choosers, QStringList{u"batchImport"_s});

    const auto tracks = rig.container.read(instrumentNotifierProvider);
    const auto routes = rig.container.read(routeOutputProvider);
    const auto classes = rig.container.read(instrumentProvider);
    EXPECT_EQ(classes->instruments.size(), 15u);
    EXPECT_FALSE(routes->moveTracksToFolder);
    EXPECT_EQ(tracks->trackHeight, 2);
    EXPECT_TRUE(tracks->isStereoMonoActive);
    EXPECT_EQ(tracks->stereoMono, InstrumentNotifier::defaultStereoMono());
    EXPECT_TRUE(tracks->isStripSilenceActive);
    EXPECT_EQ(tracks->stripTreshold, -90.0);
    EXPECT_EQ(tracks->clipEnd, 336.0);
    EXPECT_FALSE(routes->isRoutingActive);
    EXPECT_FALSE(home->isPreferencesSet());
    EXPECT_EQ(tracks->minimunTime, 2.5);
    EXPECT_EQ(tracks->renamingStyle, u"2"_s);
    for (const Bad &entry : bad) {
        SCOPED_TRACE(entry.key.toStdString());
        EXPECT_EQ(rig.preferences->getString(entry.key), entry.stored);
        // With its quotes the text matches the whole key, not a longer key that contains it. One
        // line for each bad value means it was reported and not reported again.
        EXPECT_EQ(countOf(log, u"\""_s + entry.key + u"\""_s), 1);
    }
}

TEST(HomePreferences, StoredClassesComeInOrderAndMissingOnesAreWrittenAsTheTemplates) {
    test::LocalServerChild server;
    {
        test::HomeRig rig(server.port());
        rig.open();
        const auto classes = rig.container.read(instrumentProvider);
        ASSERT_EQ(classes->instruments.size(), 15u);
        const auto stored = rig.preferences->getString(u"classesConfigTest1"_s);
        ASSERT_TRUE(stored.has_value());
        // Parsed from the raw stored text, so this checks what was written and not what the store
        // holds in memory.
        const Json written = Json::parse(stored->toStdString());
        ASSERT_EQ(written.size(), 15u);
        EXPECT_EQ(QString::fromStdString(written[0]["id"].get<std::string>()), classes->instruments[0].id);
        EXPECT_TRUE(stored->startsWith(u"[\n  {"_s)) << "two-space indentation";
        EXPECT_EQ(rig.preferences->getString(u"currentVersion"_s), appVersion());
        // The flag is written as false at the start, not left out; the first closing of the
        // settings page turns it to true.
        EXPECT_EQ(rig.preferences->getBool(u"isPreferencesSetTest"_s), false);
    }
    // This rig has a temporary folder and settings file of its own, so nothing written by the
    // first rig is found here.
    test::HomeRig rig(server.port());
    rig.preferences->setValue(
        u"classesConfigTest1"_s,
        uR"([{"id": "Vox", "color": 4294901760, "types": []}, {"id": "Vox", "color": 1, "types": []},
             {"id": "Broken"}, {"id": "Keys", "color": 2, "types": [], "route": "Bus 1"}])"_s);
    // A version other than the running one is replaced at start-up, but the stored classes stay:
    // the list below has three entries, not the fifteen templates.
    rig.preferences->setValue(u"currentVersion"_s, u"0.0.1"_s);
    rig.open();
    const auto classes = rig.container.read(instrumentProvider);
    // Four stored entries give three classes. "Broken" has neither color nor types and is left
    // out, the second "Vox" becomes "Vox-1" to keep ids distinct, and "Keys" moves up to index 2.
    ASSERT_EQ(classes->instruments.size(), 3u);
    EXPECT_EQ(classes->instruments[0].id, u"Vox"_s);
    EXPECT_EQ(classes->instruments[1].id, u"Vox-1"_s);
    EXPECT_EQ(classes->instruments[2].route, u"Bus 1"_s);
    EXPECT_EQ(rig.preferences->getString(u"currentVersion"_s), appVersion());
}

// The probe fails twice, then a server starts listening; the loop ends with its success.
TEST(HomeProbe, TriesEverySecondUntilTheServerAnswersThenStops) {
    const int port = freePort();
    test::HomeRig rig(port);
    rig.preferences->setValue(u"isPreferencesSetTest"_s, true);
    test::LogCapture log;
    Home *home = rig.open();

    for (int failures = 1; failures <= 2; ++failures) {
        // The first failure comes without any advance of the clock, so the screen probes as it
        // opens; the second needs the one second added at the end of the first round.
        ASSERT_TRUE(test::spinUntil([&] { return countOf(log, u"Server is not running"_s) == failures; }));
        EXPECT_FALSE(home->isServerRunning());
        EXPECT_NE(test::shownChild<QLabel>(home, u"loading"_s), nullptr);
        EXPECT_EQ(test::shownChild<ZeltaTextButton>(home, u"Import audio files"_s), nullptr);
        EXPECT_EQ(test::shownChild<ZeltaAppBar>(home)->rows().settingsLabel, QString());
        // Nothing more until the second has passed.
        QCoreApplication::processEvents();
        EXPECT_EQ(countOf(log, u"Server is not running"_s), failures);
        // Leaves before the clock moves again, so that the listener below is in place before the
        // third probe goes out.
        if (failures == 2) {
            break;
        }
        rig.clock.advance(1s);
    }
    // This listener takes connections but never sends a reply, so a connection is enough for the
    // probe to count the server as running.
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost, quint16(port)));
    rig.clock.advance(1s);
    ASSERT_TRUE(test::spinUntil([&] { return home->isServerRunning(); }));
    EXPECT_EQ(countOf(log, u"Server is running"_s), 1);
    EXPECT_TRUE(test::spinUntil([&] { return test::shownChild<ZeltaTextButton>(home, u"Import audio files"_s) != nullptr; }));
    EXPECT_EQ(test::shownChild<QLabel>(home, u"loading"_s), nullptr);
    EXPECT_EQ(test::shownChild<ZeltaAppBar>(home)->rows().settingsLabel, u"Import settings"_s);

    for (int second = 0; second < 3; ++second) {
        rig.clock.advance(1s);
        QCoreApplication::processEvents();
    }
    // Two failures and one success make 3. Had the loop gone on, the three extra seconds would
    // have added more lines.
    EXPECT_EQ(countOf(log, u"Server is"_s), 3);
}

TEST(HomeProbe, TheLoopEndsWithItsScreen) {
    test::HomeRig rig(freePort());
    test::LogCapture log;
    Home *home = rig.open();
    ASSERT_TRUE(test::spinUntil([&] { return countOf(log, u"Server is not running"_s) == 1; }));
    // Deleted while the loop waits for its next second. The advances below would wake a loop that
    // outlived its screen, and a second log line would show it.
    delete home;
    for (int second = 0; second < 3; ++second) {
        rig.clock.advance(1s);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(countOf(log, u"Server is"_s), 1);
}

// The settings page opens on the first drop of an installation only, and the drop's files are in
// the list while it is open.
TEST(HomeFirstRun, TheSettingsPageOpensOnTheFirstDropOnly) {
    test::LocalServerChild server;
    test::HomeRig rig(server.port());
    Home *home = rig.open();
    ASSERT_TRUE(test::spinUntil([&] { return home->isServerRunning(); }));
    EXPECT_EQ(rig.preferences->getBool(u"isPreferencesSetTest"_s), false);
    const auto files = rig.container.read(fileProvider);

    // Real files: a drop leaves out what it cannot read.
    const auto drop = [&](const QString &name) {
        const QString path = rig.folder.filePath(name);
        QFile file(path);
        // An empty file is enough for the drop to take it. A failed ASSERT leaves just this
        // lambda, so the drop is skipped and the checks after the call report it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        rig.dragAndDrop(home, {path});
    };
    drop(u"first.wav"_s);
    ASSERT_EQ(rig.navigator.depth(), 2);
    EXPECT_EQ(rig.navigator.top().widget->objectName(), u"settingsPage"_s);
    EXPECT_EQ(files->files.size(), 1u);
    EXPECT_FALSE(home->isPreferencesSet());
    rig.navigator.pop();
    // Deferred deletes otherwise wait for the event loop, so this removes the popped page now. The
    // flag was still false while the page was open and turns true only after it has closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(test::spinUntil([&] { return home->isPreferencesSet(); }));
    EXPECT_EQ(rig.preferences->getBool(u"isPreferencesSetTest"_s), true);

    drop(u"second.wav"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.navigator.depth(), 1);
    EXPECT_EQ(files->files.size(), 2u);
}

TEST(HomeFirstRun, AScreenStartedAfterTheFirstRunOpensNoSettings) {
    test::LocalServerChild server;
    test::HomeRig rig(server.port());
    rig.preferences->setValue(u"isPreferencesSetTest"_s, u"true"_s);
    // The answer the fake file dialog gives to the click below. The test creates no such file: a
    // picked path is listed as it is, unlike a dropped one.
    rig.dialogs.answers = {QStringList{u"/music/a.wav"_s}};
    Home *home = rig.open();
    ASSERT_TRUE(test::spinUntil([&] { return home->isServerRunning(); }));
    EXPECT_TRUE(home->isPreferencesSet());
    QTest::mouseClick(test::shownChild<ZeltaTextButton>(home, u"Import audio files"_s), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.navigator.depth(), 1);
    EXPECT_EQ(rig.container.read(fileProvider)->files.size(), 1u);
}

// The manager app hears of the module once the analytics screen event is out, 5 s in.
TEST(HomeStartUp, TellsTheManagerAppAboutTheImportModuleAfterTheScreenEvent) {
    // Atomic because the server handles requests on its own threads while the test reads the
    // count. Declared before the server, so it outlives the handler that refers to it.
    std::atomic<int> notices = 0;
    test::StandinHttpServer managerApp([&](test::StandinHttpServer &, httplib::Server &server) {
        server.Get("/module", [&](const httplib::Request &request, httplib::Response &response) {
            if (request.get_param_value("module") == "import") {
                ++notices;
            }
            response.set_content("ok", "text/plain");
        });
    });
    test::LocalServerChild server;
    test::HomeRig rig(server.port());
    ManagerClient manager(managerApp.baseUrl(), rig.clock);
    // Put in place before open(), so the new screen's notice goes to the counting server and not
    // to the rig's own client.
    rig.context.manager = &manager;
    rig.open();
    // One second short of the 5 s wait, to show that the notice does not go early; the next
    // advance completes it.
    rig.clock.advance(4s);
    QCoreApplication::processEvents();
    EXPECT_EQ(notices, 0);
    rig.clock.advance(1s);
    EXPECT_TRUE(test::spinUntil([&] { return notices == 1; }));
}

// The English warning follows the last answer; each build asks again without waiting for it.
TEST(HomeStartUp, TheEnglishWarningShowsWhileProToolsRunsInAnotherLanguage) {
    test::LocalServerChild server;
    test::HomeRig rig(server.port());
    rig.preferences->setValue(u"isPreferencesSetTest"_s, true);
    // Called before the language rule is added. open() then adds no rules of its own, which would
    // otherwise come after that rule and could invalidate the reference to it.
    rig.runningDaws(true, false);
    const QStringList preferredLanguage{u"read"_s, u"com.avid.ProTools"_s, u"ProToolsPreferredLanguage"_s};
    // The last rule, so the reference stays good.
    test::FakeProcessRunner::Rule &language = rig.processes.on(u"defaults"_s, preferredLanguage);
    language.result = ProcessResult{0, u"3\n"_s, {}};
    Home *home = rig.open();
    // Looks the label up anew each time and finds it only while visible, so a hidden warning
    // counts as gone.
    const auto warning = [&] { return test::shownChild<QLabel>(home, u"notEnglishWarning"_s); };
    ASSERT_TRUE(test::spinUntil([&] { return warning() != nullptr; }));
    EXPECT_EQ(warning()->text(),
              u"Kavrin requires Pro Tools to be set to English. Please change your session language."_s);

    // Pro Tools is set to English: the next build asks again and the warning goes.
    language.result = ProcessResult{0, u"0\n"_s, {}};
    // Any change to a store the screen watches brings a new build; 3 differs from the default
    // height of 2, so this is a real change.
    rig.container.read(instrumentNotifierProvider)->setTrackHeight(3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::spinUntil([&] { return warning() == nullptr; }));
}

} // namespace
} // namespace kavrin
