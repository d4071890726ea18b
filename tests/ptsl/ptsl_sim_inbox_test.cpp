#include "base/async/process_runner.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "ptsl/ptsl_client.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QFile>
#include <QTemporaryDir>

#include <fstream>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

const std::string pathA = "/Sessions/A/A.ptx";
const std::string pathB = "/Sessions/B/B.ptx";

// What the user does in Pro Tools reaches the sim through its inbox, written by fake-osascript's
// "append" as the app runs `open` or File > New: the next request sees the session, and the one
// before keeps what it held.
TEST(PtslSimInbox, OpenAndNewFromTheInboxAreCarriedOutBeforeTheNextRequest) {
    test::PtslSim sim(test::simSessions(pathA, Json::array({test::simTrack("Kick")}), {{pathB, Json::array()}}));
    test::FakeTools tools;
    const auto append = [&](const std::string &contains, const Json &action) {
        return nlohmann::json{{"tool", "open"},
                              {"contains", contains},
                              {"append", {{"file", sim.inbox().toStdString()}, {"line", action.dump()}}}};
    };
    tools.setRules({{"rules",
                     {append(pathB, {{"open", pathB}}),
                      append("-a", {{"new", {{"name", "Fresh"}, {"path", "/Sessions/Fresh/Fresh.ptx"}}}}),
                      {{"tool", "open"}}}}});
    test::StandInProcesses processes(tools.processEnvironment());
    test::FakeClock clock(test::FakeClock::Mode::manual);
    const auto openedName = [&](const QStringList &args) {
        test::runTask(processes.run(ProcessRequest{.program = u"open"_s, .args = args}));
        PtslClient client(sim.address(), clock);
        test::runTask(client.connect());
        return test::runTask(client.getSessionInfo()).sessionName;
    };

    EXPECT_EQ(openedName({QString::fromStdString(pathB)}), u"B"_s);
    EXPECT_EQ(openedName({u"-a"_s, u"Pro Tools"_s}), u"Fresh"_s);
    // A line that says nothing the sim knows changes nothing.
    {
        QFile inbox(sim.inbox());
        ASSERT_TRUE(inbox.open(QIODevice::Append));
        inbox.write("[1, 2]\n{\"close\": true}\n");
    }
    EXPECT_EQ(openedName({u"/elsewhere"_s}), u"Fresh"_s);
    const Json state = sim.state();
    EXPECT_EQ(state["session"]["path"], "/Sessions/Fresh/Fresh.ptx");
    EXPECT_EQ(state["sessions"][pathA]["tracks"][0]["name"], "Kick");
}

// A user's action whose line was begun before a request and ended after it is carried out at the
// next request, not lost with an inbox taken away under its writer.
TEST(PtslSimInbox, ALineWrittenAcrossARequestIsCarriedOutAtTheNext) {
    test::PtslSim sim(test::simSessions(pathA, Json::array(), {{pathB, Json::array()}}));
    test::FakeClock clock(test::FakeClock::Mode::manual);
    const auto openName = [&] {
        PtslClient client(sim.address(), clock);
        test::runTask(client.connect());
        return test::runTask(client.getSessionInfo()).sessionName;
    };
    QFile inbox(sim.inbox());
    ASSERT_TRUE(inbox.open(QIODevice::Append | QIODevice::Unbuffered));
    inbox.write(R"({"open": )");
    EXPECT_EQ(openName(), u"A"_s) << "half a line waits";
    inbox.write(R"("/Sessions/B/B.ptx"})" "\n");
    inbox.close();
    EXPECT_EQ(openName(), u"B"_s);
}

// The stand-in run's own rules, with its inbox named as scripts/run names it: Pro Tools' Close
// Session, File > New... and `open` of a session file reach the sim, so sessions are made, closed
// and opened without a user in Pro Tools.
TEST(PtslSimInbox, TheStandInRunsRulesCloseMakeAndOpenSessions) {
    test::PtslSim sim(test::simSessions(pathA, Json::array({test::simTrack("Kick")}), {}));
    test::FakeTools tools;
    std::ifstream rulesFile(KAVRIN_STANDINS_DIR "/fake_osascript/pro-tools.json");
    tools.setRules(nlohmann::json::parse(rulesFile));
    QProcessEnvironment environment = tools.processEnvironment();
    environment.insert(u"KAVRIN_PTSL_INBOX"_s, sim.inbox());
    test::StandInProcesses processes(environment);
    test::FakeClock clock(test::FakeClock::Mode::manual);
    const auto run = [&](const QString &program, const QStringList &args) {
        const auto result = test::runTask(processes.run(ProcessRequest{.program = program, .args = args}));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->stdErr.toStdString();
    };
    const auto script = [&](const char *name) {
        run(u"osascript"_s, {u"-e"_s, u"-- kavrin: "_s + QString::fromLatin1(name) + u"\ntell application \"System Events\"\n"_s});
    };
    const auto openPath = [&] {
        PtslClient client(sim.address(), clock);
        test::runTask(client.connect());
        return test::runTask(client.getSessionInfo()).sessionPath;
    };

    script("close session");
    {
        // The next request takes the inbox; none is open then.
        PtslClient client(sim.address(), clock);
        test::runTask(client.connect());
        EXPECT_TRUE(sim.state()["session"].is_null()) << sim.state()["session"].dump();
    }
    script("new session");
    EXPECT_EQ(openPath(), u"/Sessions/Untitled/Untitled.ptx"_s);
    script("close session");
    script("new session");
    EXPECT_EQ(openPath(), u"/Sessions/Untitled 2/Untitled 2.ptx"_s);
    // A name with a quote and a backslash arrives as it was picked.
    const QString odd = u"/Sessions/Say \"Hi\"\\/Say.ptx"_s;
    run(u"open"_s, {odd});
    EXPECT_EQ(openPath(), odd);
    run(u"open"_s, {QString::fromStdString(pathA)});
    EXPECT_EQ(openPath(), QString::fromStdString(pathA));

    const Json state = sim.state();
    EXPECT_EQ(state["sessions"][pathA]["tracks"][0]["name"], "Kick");
    EXPECT_TRUE(state["sessions"].contains("/Sessions/Untitled/Untitled.ptx"));
    EXPECT_TRUE(state["sessions"].contains("/Sessions/Untitled 2/Untitled 2.ptx"));
}

// Without an inbox named, the run's rules still answer and change nothing.
TEST(PtslSimInbox, TheStandInRunsRulesWithoutAnInboxLeaveTheSessionAsItIs) {
    test::PtslSim sim(test::simSessions(pathA, Json::array(), {}));
    test::FakeTools tools;
    std::ifstream rulesFile(KAVRIN_STANDINS_DIR "/fake_osascript/pro-tools.json");
    tools.setRules(nlohmann::json::parse(rulesFile));
    test::StandInProcesses processes(tools.processEnvironment());
    const auto result = test::runTask(processes.run(ProcessRequest{
        .program = u"osascript"_s, .args = {u"-e"_s, u"-- kavrin: close session\n"_s}}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_EQ(sim.state()["session"]["path"], pathA);
}

} // namespace
} // namespace kavrin
