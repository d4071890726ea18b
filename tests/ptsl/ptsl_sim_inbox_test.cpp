#include "base/async/process_runner.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "ptsl/ptsl_client.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QFile>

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
    EXPECT_FALSE(QFile::exists(sim.inbox()));
}

} // namespace
} // namespace kavrin
