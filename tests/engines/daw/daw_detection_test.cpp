/*
 * Exercises the DAW helpers against scripted processes, a simulated PTSL server and fake clocks,
 * so no real Pro Tools, Logic or osascript takes part. A test sets replies in the fake runner, or
 * a JSON document for the simulator, and puts the services into a container or passes them on
 * directly. It then runs a coroutine to its end and checks the returned value, the state stored in
 * the container, or which programs ran and under which limits. Rules have to be set before the
 * coroutine starts. Failed reads are expected to come back as empty values, not as exceptions.
 */
#include "engines/daw/daw_detection.h"

#include "base/async/errors.h"
#include "engines/repositories/ptsl_api_provider.h"
#include "engines/repositories/session_info_repository.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// The run's DAW services over a fake process runner and a clock on which no limit passes unless a
// test moves it, in a container of their own.
struct Harness {
    // Both fakes are declared before services and container, so they outlive what works on them.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    std::shared_ptr<DawServices> services;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};

    // The three limits differ (3, 7 and 8 s) so that a limit found on a recorded call shows which
    // setting reached it. The services stay reachable through the shared pointer, and a test can
    // still change a field after construction, as those for installed applications and for
    // registration do.
    explicit Harness(QString ptslAddress = test::unusedLoopbackAddress())
        : services(std::make_shared<DawServices>(DawServices{.clock = clock,
                                                             .processes = processes,
                                                             .ptslAddress = std::move(ptslAddress),
                                                             .pgrepLimit = 3s,
                                                             .titleScriptLimit = 7s,
                                                             .ptslRegisterLimit = 8s})) {
        container.overrideWith(dawServicesProvider, services);
    }

    std::shared_ptr<UtilityStates> states() { return container.read(utilityStatesProvider); }
    std::shared_ptr<SessionInfoNotifier> sessionInfo() { return container.read(sessionInfoProvider); }

    // pgrep's answer for a pattern: a pid when it runs, nothing (exit 1) otherwise.
    test::FakeProcessRunner::Rule &pgrep(const QString &pattern, bool runs) {
        auto &rule = processes.on(u"pgrep"_s, QStringList{pattern});
        rule.result = runs ? ProcessResult{0, u"4242\n"_s, {}} : ProcessResult{1, {}, {}};
        return rule;
    }

    // Logic runs under its usual name; every osascript run answers `stdErr`.
    test::FakeProcessRunner::Rule &logicAnswers(const QString &stdErr) {
        // This lookup is scripted with an exit code and no output, while the detection's pgrep is
        // judged by its output. The -x in the argument list keeps the two rules apart.
        processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result.exitCode = 0;
        // No argument list is given, so the rule covers whichever script is passed to osascript.
        // Returning it lets a test add a start failure or another exit code.
        auto &rule = processes.on(u"osascript"_s);
        rule.result = ProcessResult{0, {}, stdErr};
        return rule;
    }

    // Lists the calls in the order they were made. An osascript argument holds a whole script, so
    // a short script name takes its place: the quiet title read shows as "osascript
    // logicWindowTitleQuiet", while a lookup shows in full as "pgrep -x Logic Pro".
    QStringList programsRun() const {
        QStringList programs;
        for (const ProcessRequest &call : processes.calls()) {
            programs << (call.program == u"osascript"_s ? u"osascript "_s + test::scriptNameOf(call.args)
                                                       : call.program + u' ' + call.args.join(u' '));
        }
        return programs;
    }
};

// The listener keeps a reference to count, so count has to live for as long as the store may
// notify.
void countNotifications(ChangeNotifier &store, int &count) {
    store.addListener([&count] { ++count; });
}

TEST(DawDetection, RunningDawsGiveTheirCodeAndStoreIt) {
    const struct {
        const char *name;
        bool proTools;
        bool logic;
        RunningDaw expected;
        QString enumName;
        // The enum's name in lower case, except that both becomes "all".
        QString code;
    } cases[] = {
        {"both", true, true, RunningDaw::both, u"RunningDaw.both"_s, u"all"_s},
        {"only Pro Tools", true, false, RunningDaw::proTools, u"RunningDaw.proTools"_s, u"protools"_s},
        {"only Logic", false, true, RunningDaw::logic, u"RunningDaw.logic"_s, u"logic"_s},
        {"none", false, false, RunningDaw::none, u"RunningDaw.none"_s, u"none"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.pgrep(u"Pro Tools"_s, c.proTools);
        h.pgrep(u"Logic Pro"_s, c.logic);

        const auto service = h.container.read(dawDetectionServiceProvider);
        const RunningDaw detected = test::runTask(service->detectRunningDaw());
        EXPECT_EQ(detected, c.expected);
        EXPECT_EQ(enumText(detected), c.enumName);

        // This second detection goes through the container and writes its result to the state.
        // Each of the two detections runs pgrep twice, hence the four calls expected below.
        const std::optional<RunningDaw> stored = test::runTask(getRunningDaw(h.container));
        EXPECT_EQ(stored, c.expected);
        EXPECT_EQ(runningDawCode(stored), c.code);
        EXPECT_EQ(h.states()->daw, c.expected);

        // A pattern match (no -x), Pro Tools first, each killed past the services' limit.
        ASSERT_EQ(h.processes.calls().size(), 4u);
        for (std::size_t i = 0; i < 2; ++i) {
            const ProcessRequest &call = h.processes.calls()[i];
            EXPECT_EQ(call.args, QStringList{i == 0 ? u"Pro Tools"_s : u"Logic Pro"_s});
            EXPECT_EQ(call.limit, std::optional(3000ms));
            EXPECT_EQ(call.limitKind, LimitKind::Kill);
        }
    }
}

TEST(DawDetection, OnlyOutputCountsAsRunning) {
    // pgrep's exit code is not what decides: only a non-blank standard output.
    Harness h;
    // Exit 0 with nothing but white space means not running, and exit 1 with a pid means running,
    // so this pair has to give logic and not proTools.
    h.processes.on(u"pgrep"_s, QStringList{u"Pro Tools"_s}).result = ProcessResult{0, u" \n\t"_s, {}};
    h.processes.on(u"pgrep"_s, QStringList{u"Logic Pro"_s}).result = ProcessResult{1, u"77\n"_s, {}};
    EXPECT_EQ(test::runTask(getRunningDaw(h.container)), RunningDaw::logic);
}

TEST(DawDetection, AFailingDetectionGivesNothingAndStoresNothing) {
    const struct {
        const char *name;
        bool proToolsStarts;
        // Pro Tools has already been found by then, yet one failed lookup voids the whole result;
        // a half answer would pass for "only Pro Tools".
        bool logicKilled;
        bool withServices;
    } cases[] = {
        {"pgrep can't start", false, false, true},
        {"the second pgrep is killed past its limit", true, true, true},
        {"no DAW services in the container", true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        test::FakeProcessRunner processes;
        ProviderContainer container(std::make_shared<MemoryPreferences>());
        if (c.withServices) {
            container.overrideWith(dawServicesProvider,
                                   std::make_shared<DawServices>(DawServices{.clock = clock, .processes = processes}));
        }
        auto &proTools = processes.on(u"pgrep"_s, QStringList{u"Pro Tools"_s});
        proTools.result.stdOut = u"1\n"_s;
        if (!c.proToolsStarts) {
            proTools.startFailure = u"No such file or directory"_s;
        }
        auto &logic = processes.on(u"pgrep"_s, QStringList{u"Logic Pro"_s});
        logic.result.stdOut = u"2\n"_s;
        logic.outlivesLimit = c.logicKilled;

        // The state starts at logic so that a wrongly stored result, even none, would show. The
        // listener is added after the assignment, which therefore can't be counted.
        const auto states = container.read(utilityStatesProvider);
        states->daw = RunningDaw::logic;
        int notified = 0;
        countNotifications(*states, notified);
        test::LogCapture log;

        EXPECT_EQ(test::runTask(getRunningDaw(container)), std::nullopt);
        EXPECT_EQ(states->daw, RunningDaw::logic);
        EXPECT_EQ(notified, 0);
        // One line for each failed detection, whichever step failed, and also when the container
        // has no services.
        EXPECT_EQ(log.messages().filter(u"Error detecting the running DAW"_s).size(), 1);
    }
}

TEST(DawDetection, ARepeatedDetectionDoesNotNotifyAgain) {
    Harness h;
    h.pgrep(u"Pro Tools"_s, true);
    h.pgrep(u"Logic Pro"_s, true);
    int notified = 0;
    countNotifications(*h.states(), notified);

    EXPECT_EQ(test::runTask(getRunningDaw(h.container)), RunningDaw::both);
    EXPECT_EQ(test::runTask(getRunningDaw(h.container)), RunningDaw::both);
    // Only the first run changes the stored value; the second finds both already there.
    EXPECT_EQ(notified, 1);
}

TEST(DawDetection, InstalledDawsSetWhetherProToolsIsTheDaw) {
    enum class Entry { none, folder, file };
    const struct {
        const char *name;
        Entry logic;
        Entry proTools;
        // Chosen so that a missing or needless write shows. A lone DAW has to flip it: only Logic
        // takes true to false, only Pro Tools takes false to true. With both or none installed it
        // has to keep its value, false in the first case and true in the second.
        bool protoolsSetBefore;
        InstalledDaws expected;
        QString enumName;
        bool protoolsSetAfter;
    } cases[] = {
        {"only Logic", Entry::folder, Entry::none, true, InstalledDaws::logicOnly, u"InstalledDaws.logicOnly"_s, false},
        {"only Pro Tools", Entry::none, Entry::folder, false, InstalledDaws::proToolsOnly,
         u"InstalledDaws.proToolsOnly"_s, true},
        {"both leave it", Entry::folder, Entry::folder, false, InstalledDaws::both, u"InstalledDaws.both"_s, false},
        {"none leave it", Entry::none, Entry::none, true, InstalledDaws::none, u"InstalledDaws.none"_s, true},
        {"a plain file is no application", Entry::folder, Entry::file, true, InstalledDaws::logicOnly,
         u"InstalledDaws.logicOnly"_s, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir applications;
        ASSERT_TRUE(applications.isValid());
        // An application counts when it is a folder, here with Contents inside as in a bundle; a
        // plain file of the same name must not count. The ASSERTs end only this lambda, so after a
        // failed set-up the case is marked as failed but still runs on.
        const auto place = [&](const QString &name, Entry entry) {
            if (entry == Entry::folder) {
                ASSERT_TRUE(QDir(applications.path()).mkpath(name + u"/Contents"_s));
            } else if (entry == Entry::file) {
                QFile file(applications.filePath(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
        };
        place(u"Logic Pro.app"_s, c.logic);
        place(u"Pro Tools.app"_s, c.proTools);
        Harness h;
        // Points the search at the temporary folder before the detection service is first read, so
        // the result doesn't depend on what this machine has installed.
        h.services->applications = applications.path();
        h.states()->protoolsSet = c.protoolsSetBefore;

        const InstalledDaws found = test::runTask(h.container.read(dawDetectionServiceProvider)->detectInstalledDaws());
        EXPECT_EQ(found, c.expected);
        EXPECT_EQ(enumText(found), c.enumName);
        test::runTask(getDawInstalled(h.container));
        EXPECT_EQ(h.states()->protoolsSet, c.protoolsSetAfter);
        // Being installed is judged from the folder alone, so no program may have been started.
        EXPECT_TRUE(h.processes.calls().empty());
    }
}

// Builds the simulator's document, with rate and depth as text that the reader has to turn into
// numbers. nlohmann takes a list of pairs that each begin with a string as an object, which is why
// these nested braces give objects and not arrays.
Json sessionDocument(const char *sampleRate, const char *bitDepth) {
    return Json{{"session",
                 {{"name", "Ballad"}, {"path", "/Sessions/Ballad/Ballad.ptx"}, {"sample_rate", sampleRate},
                  {"bit_depth", bitDepth}}}};
}

TEST(ProToolsSessionInfo, ReadsTheOpenSessionOverAChannelOfItsOwn) {
    const struct {
        const char *name;
        const char *sampleRate;
        const char *bitDepth;
        // 0 stands for text that can't be parsed. The rate is the number after an underscore, so
        // "SR_44100" gives 44100 but a bare "44100" gives 0; for the depth, "Bit32Float" gives 32
        // with its ending ignored. One unreadable field leaves the others intact.
        int expectedRate;
        int expectedDepth;
    } cases[] = {
        {"float depth", "SR_44100", "Bit32Float", 44100, 32},
        {"a rate without an underscore", "44100", "Bit24", 0, 24},
        {"an unreadable depth", "SR_96000", "Deep", 96000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::PtslSim sim(sessionDocument(c.sampleRate, c.bitDepth));
        Harness h(sim.address());

        const ProToolsSessionInfo info = test::runTask(getProToolsSessionInfo(*h.services));
        EXPECT_EQ(info, (ProToolsSessionInfo{u"Ballad"_s, u"/Sessions/Ballad/Ballad.ptx"_s, c.expectedRate,
                                             c.expectedDepth}));
        // A second read registers anew: each call has its own client.
        test::runTask(getProToolsSessionInfo(*h.services));
        int registrations = 0;
        for (const Json &request : sim.requests()) {
            registrations += request["command"] == "RegisterConnection" ? 1 : 0;
        }
        EXPECT_EQ(registrations, 2);
    }
}

TEST(ProToolsSessionInfo, AFailedReadIsLoggedAndGivesNothing) {
    const struct {
        const char *name;
        Json document;
        bool stopSim;
        // Text the one log line has to contain. With no session open, only the common prefix is
        // asked for.
        const char *logged;
    } cases[] = {
        {"ptsl-sim stopped", Json::object(), true, "UNAVAILABLE"},
        {"no session open", Json{{"session", nullptr}}, false, "Error getting the Pro Tools session info: "},
        {"a getter fails", Json{{"session", sessionDocument("SR_48000", "Bit24")["session"]},
                                {"script", Json::array({{{"command", "GetSessionBitDepth"},
                                                         {"grpc_status", {{"code", 13}, {"message", "boom"}}}}})}},
         false, "boom"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = std::make_unique<test::PtslSim>(c.document);
        Harness h(sim->address());
        // The harness already holds the address, so the read goes to a server that is gone, and
        // gRPC reports UNAVAILABLE.
        if (c.stopSim) {
            sim.reset();
        }
        test::LogCapture log;

        // One failure empties the whole result: in the "boom" case only the bit depth fails, yet
        // name, path and rate aren't handed out either.
        EXPECT_TRUE(test::runTask(getProToolsSessionInfo(*h.services)).isEmpty());
        const QStringList lines = log.messages().filter(u"Error getting the Pro Tools session info: "_s);
        // An ASSERT, because the next check indexes the list.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.logged))) << lines[0].toStdString();
    }
}

TEST(ProToolsSessionInfo, RegistrationIsBoundedByTheServicesLimit) {
    test::PtslSim sim(Json{{"session", sessionDocument("SR_48000", "Bit24")["session"]},
                           {"script", Json::array({{{"command", "RegisterConnection"}, {"never_answer", true}}})}});
    Harness h(sim.address());
    // Differs from the harness's 8 s, so the due time checked below can only come from this field.
    h.services->ptslRegisterLimit = 2500ms;

    auto reading = getProToolsSessionInfo(*h.services);
    // The clock may move only once the limit is pending, which the arrived request and nextDueIn
    // confirm. An advance made earlier wouldn't count towards it, and the read would then wait on
    // a reply that never comes.
    ASSERT_TRUE(test::spinUntil([&] { return sim.requests().size() == 1; }));
    EXPECT_EQ(h.clock.nextDueIn(), std::optional(2500ms));
    h.clock.advance(2500ms);
    EXPECT_TRUE(test::runTask(std::move(reading)).isEmpty());
}

TEST(LogicTitle, TheNameAndTheClosedMarkerComeFromTheTitleScript) {
    const QString marker = QString::fromLatin1(logicClosedMarker);
    // The script reports on standard error. A name is that text without its line breaks and
    // without each " - Tracks", so "Live - Tracks Take - Tracks" loses both and becomes "Live
    // Take". An error after the title line empties the name but still leaves the window counted as
    // open, which is why name and window are expected separately.
    const struct {
        const char *name;
        QString stdErr;
        QString expectedName;
        bool windowOpen; // what setLogicProSessionInfo gives
    } cases[] = {
        {"a project window", u"Song - Tracks\n"_s, u"Song"_s, true},
        {"every suffix and line break goes", u"Live - Tracks Take - Tracks\r\n"_s, u"Live Take"_s, true},
        {"no project window", u"execution error\n"_s, QString(), false},
        {"Logic not running", u"0:61: execution error: System Events got an error: Can’t get process \"Logic Pro\". (-1728)\n"_s,
         QString(), false},
        {"an error past the first line: the name is unreadable, the window counts", u"Song - Tracks\nexecution error\n"_s,
         QString(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.logicAnswers(c.stdErr);
        h.sessionInfo()->sessionName = u"Earlier"_s;

        EXPECT_EQ(test::runTask(getLogicSessionName(*h.services)), c.expectedName);
        // Stores the name and gives true only when there is one; an empty read has to leave
        // "Earlier" in place.
        EXPECT_EQ(test::runTask(setLogicSessionName(h.container)), !c.expectedName.isEmpty());
        EXPECT_EQ(h.sessionInfo()->sessionName, c.expectedName.isEmpty() ? u"Earlier"_s : c.expectedName);

        // Put back because the call above may have stored a name. The next one may touch the name
        // only to write the closed marker, so an open window has to leave "Earlier" as it is.
        h.sessionInfo()->sessionName = u"Earlier"_s;
        EXPECT_EQ(test::runTask(setLogicProSessionInfo(h.container)), c.windowOpen);
        EXPECT_EQ(h.sessionInfo()->sessionName, c.windowOpen ? u"Earlier"_s : marker);

        // A fresh notifier passed in directly instead of through the container: its name starts
        // empty, and an open window leaves it so.
        const auto direct = std::make_shared<SessionInfoNotifier>();
        EXPECT_EQ(test::runTask(setLogicProSessionInfoNew(*h.services, direct)), c.windowOpen);
        EXPECT_EQ(direct->sessionName, c.windowOpen ? QString() : marker);

        // These reads go through the script named logicWindowTitle; the quiet variant has a name
        // of its own and must not appear here.
        for (const QString &run : h.programsRun().filter(u"osascript"_s)) {
            EXPECT_EQ(run, u"osascript logicWindowTitle"_s);
        }
    }
}

TEST(LogicTitle, AnOsascriptThatCannotStartReadsAsNoName) {
    Harness h;
    h.logicAnswers({}).startFailure = u"No such file or directory"_s;
    test::LogCapture log;
    EXPECT_EQ(test::runTask(getLogicSessionName(*h.services)), QString());
    EXPECT_FALSE(test::runTask(setLogicSessionName(h.container)));
    // Two lines for two reads: each starts osascript afresh and logs its own failure.
    EXPECT_EQ(log.messages().filter(u"No such file or directory"_s).size(), 2);
}

TEST(LogicTitle, OnlyTheDialogKindShowsTheEnglishDialog) {
    const QString dialog = u"To use Zelta!, make sure Logic Pro is set to English."_s;
    const QString notEnglish = QString::fromLatin1(logicNotEnglishMarker);
    // Both kinds know the localized window suffixes and differ in how they tell that Logic isn't
    // in English: one shows the dialog, the other carries a marker for the caller to read.
    const QString dialogScript = logicWindowTitleScript(LogicTitleScript::withEnglishDialog);
    const QString quietScript = logicWindowTitleScript(LogicTitleScript::quiet);
    EXPECT_TRUE(dialogScript.contains(dialog));
    EXPECT_FALSE(dialogScript.contains(notEnglish));
    EXPECT_FALSE(quietScript.contains(u"display dialog"_s));
    EXPECT_TRUE(quietScript.contains(notEnglish));
    for (const QString &localized : {u"- Pistas"_s, u"- Pistes"_s, u"- Spuren"_s}) {
        EXPECT_TRUE(dialogScript.contains(localized) && quietScript.contains(localized)) << localized.toStdString();
    }
    // fake-osascript rules tell them apart by their step.
    EXPECT_NE(test::scriptNameOf({u"-e"_s, dialogScript}), test::scriptNameOf({u"-e"_s, quietScript}));
}

TEST(LogicTitle, TheQuietReadIsBoundedAndReadsFailuresAsNoProject) {
    const struct {
        const char *name;
        QString stdErr;
        bool lookupKilled;
        // The killed run has "Song - Tracks" as its output, yet the read gives an empty name:
        // output from a run past its limit isn't used. notEnglish stays false as well, so a
        // failure doesn't pass for a Logic in another language.
        bool scriptKilled;
        bool scriptCannotStart;
        LogicTitleRead expected;
        QStringList runs;
    } cases[] = {
        {"a project", u"Song - Tracks\n"_s, false, false, false, {u"Song"_s, false},
         {u"pgrep -x Logic Pro"_s, u"osascript logicWindowTitleQuiet"_s}},
        {"Logic in German", u"@@@LOGICNOTENGLISH@@@\nexecution error\n"_s, false, false, false, {QString(), true},
         {u"pgrep -x Logic Pro"_s, u"osascript logicWindowTitleQuiet"_s}},
        {"no project", u"execution error\n"_s, false, false, false, {QString(), false},
         {u"pgrep -x Logic Pro"_s, u"osascript logicWindowTitleQuiet"_s}},
        {"osascript killed", u"Song - Tracks\n"_s, false, true, false, {QString(), false},
         {u"pgrep -x Logic Pro"_s, u"osascript logicWindowTitleQuiet"_s}},
        {"the lookup killed: no script runs", u"Song - Tracks\n"_s, true, false, false, {QString(), false},
         {u"pgrep -x Logic Pro"_s}},
        {"osascript can't start", u"Song - Tracks\n"_s, false, false, true, {QString(), false},
         {u"pgrep -x Logic Pro"_s, u"osascript logicWindowTitleQuiet"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // Unless it is killed, the lookup keeps the rule's default result, which is enough for the
        // script to run.
        h.processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).outlivesLimit = c.lookupKilled;
        auto &script = h.processes.on(u"osascript"_s);
        script.result = ProcessResult{0, {}, c.stdErr};
        script.outlivesLimit = c.scriptKilled;
        if (c.scriptCannotStart) {
            script.startFailure = u"No such file or directory"_s;
        }

        const LogicTitleRead read = test::runTask(readLogicTitleQuietly(*h.services));
        EXPECT_EQ(read.name, c.expected.name);
        EXPECT_EQ(read.notEnglish, c.expected.notEnglish);
        EXPECT_EQ(h.programsRun(), c.runs);
        // Lookup and script each carry their own limit from the services, 3 s and 7 s, and are
        // killed past it, so neither can hold up a quiet read for good.
        for (const ProcessRequest &call : h.processes.calls()) {
            EXPECT_EQ(call.limitKind, LimitKind::Kill) << call.program.toStdString();
            EXPECT_EQ(call.limit, std::optional(call.program == u"pgrep"_s ? 3000ms : 7000ms));
        }
    }
}

TEST(LogicTitle, TheEnglishDialogOnItsOwnWaitsForTheUser) {
    Harness h;
    h.processes.on(u"osascript"_s);
    test::runTask(showLogicEnglishDialog(*h.services));
    ASSERT_EQ(h.processes.calls().size(), 1u);
    const ProcessRequest &call = h.processes.calls()[0];
    // No limit at all, unlike the quiet title read: killing osascript would take the dialog away
    // before the user has answered it.
    EXPECT_EQ(call.limit, std::nullopt);
    // The script follows "-e" in the arguments. With fewer than two of them, value(1) gives an
    // empty string where an index would be out of range, so the check fails cleanly.
    EXPECT_TRUE(call.args.value(1).contains(u"To use Zelta!, make sure Logic Pro is set to English."_s));
}

TEST(NewLogicSession, FallsBackToCreatorStudioThenAsksForANewProject) {
    const struct {
        const char *name;
        std::optional<int> openExit; // none: open can't start
        QStringList runs;
    } cases[] = {
        {"Logic Pro opens", 0, {u"open -a Logic Pro"_s, u"pgrep -x Logic Pro"_s, u"osascript newLogicProject"_s}},
        {"Logic Pro isn't there", 1,
         {u"open -a Logic Pro"_s, u"open -a Logic Pro Creator Studio"_s, u"pgrep -x Logic Pro"_s,
          u"osascript newLogicProject"_s}},
        {"open can't start", std::nullopt,
         {u"open -a Logic Pro"_s, u"open -a Logic Pro Creator Studio"_s, u"pgrep -x Logic Pro"_s,
          u"osascript newLogicProject"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto &open = h.processes.on(u"open"_s, QStringList{u"-a"_s, u"Logic Pro"_s});
        open.result.exitCode = c.openExit.value_or(0);
        // A start failure has to lead to the same place as exit 1, the Creator Studio name. The
        // exit code set above has no part in this case, since nothing starts.
        if (!c.openExit) {
            open.startFailure = u"No such file or directory"_s;
        }
        // The fallback fails too, yet the lookup and the project script are still expected after
        // it: its exit code is no reason to stop.
        h.processes.on(u"open"_s, QStringList{u"-a"_s, u"Logic Pro Creator Studio"_s}).result.exitCode = 1;
        // Sets the exit code of the project script, not of the lookup, which keeps 0.
        // newLogicSession has to finish without throwing even so.
        h.logicAnswers({}).result.exitCode = 1;

        test::runTask(newLogicSession(*h.services));
        EXPECT_EQ(h.programsRun(), c.runs);
    }
}

TEST(DawProviders, ScreensShareOnePtslRepository) {
    Json document = sessionDocument("SR_48000", "Bit24");
    document["tracks"] = Json::array({test::simTrack("Kick")});
    // Declared before the harness and so destroyed after it: the simulator is still up when the
    // repository is closed.
    test::PtslSim sim(document);
    Harness h(sim.address());

    const auto api = h.container.read(ptslApiProvider);
    // The helper and the provider give the same object, also on a repeated call, so the single
    // close at the end covers every handle taken here.
    const auto repository = ptslRepositoryOf(h.container);
    EXPECT_EQ(repository, api);
    EXPECT_EQ(ptslRepositoryOf(h.container), repository);
    // It talks to the run's PTSL address.
    const auto tracks = test::runTask(repository->getAllTracks());
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].name, u"Kick"_s);
    repository->close();
}

TEST(DawProviders, WithoutDawServicesThereIsNoPtslRepository) {
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    // Unlike getRunningDaw, which logs and gives nothing when the services are missing, this one
    // throws, so a caller has to make sure they are in the container.
    EXPECT_THROW(ptslRepositoryOf(container), StateError);
}

TEST(DawProviders, TheSessionInfoRepositoryIsOneConstant) {
    ProviderContainer first(std::make_shared<MemoryPreferences>());
    ProviderContainer second(std::make_shared<MemoryPreferences>());
    const auto repository = first.read(sessionInfoRepositoryProvider);
    // A pointer dynamic_cast gives null on a mismatch, so this pins the concrete type behind the
    // provider.
    EXPECT_NE(dynamic_cast<PtslSessionInfoRepository *>(repository.get()), nullptr);
    // Two separate containers get the same pointer, so whatever the repository held would be
    // shared between them. Neither container needs DAW services to read it.
    EXPECT_EQ(second.read(sessionInfoRepositoryProvider), repository);
}

} // namespace
} // namespace kavrin
