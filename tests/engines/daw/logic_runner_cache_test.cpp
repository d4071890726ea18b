#include "engines/daw/logic/logic_runner.h"

#include "fake_process_runner.h"
#include "run_task.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Once found, the running name is only checked again, call after call; the cache must not lose it
// on the way out of a lookup.
TEST(LogicProcessNameCache, KeepsTheRunningNameAcrossCalls) {
    test::FakeProcessRunner processes;
    processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result.exitCode = 1;
    processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro Creator Studio"_s});
    const auto cache = std::make_shared<LogicProcessNameCache>();
    const LogicScriptRunner runner(processes, cache);

    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(test::runTask(runner.runningLogicProcessName()), u"Logic Pro Creator Studio"_s);
        EXPECT_EQ(cache->name, u"Logic Pro Creator Studio"_s);
    }
    QStringList looked;
    for (const ProcessRequest &request : processes.calls()) {
        looked << request.args.value(1);
    }
    EXPECT_EQ(looked, (QStringList{u"Logic Pro"_s, u"Logic Pro Creator Studio"_s, u"Logic Pro Creator Studio"_s,
                                   u"Logic Pro Creator Studio"_s}));
}

} // namespace
} // namespace kavrin
