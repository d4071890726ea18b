#include "platform/termination.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kavrin {
namespace {

using namespace std::chrono_literals;

// The status of `child` once it has ended, within a limit meant to be met; none when it hasn't.
std::optional<int> endedStatus(pid_t child, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            return status;
        }
        std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
}

// A start held in a call that never returns (here: opening a pipe nobody writes to) has no loop to
// take the signal up; the signal still ends it, as the signal's default would.
TEST(TerminationSignals, EndAProcessHeldInACallThatBlocks) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(sig));
        QTemporaryDir folder;
        const QByteArray pipe = QFile::encodeName(folder.filePath(QStringLiteral("settings.conf")));
        ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Only async-signal-safe calls in the child of a threaded process.
            endOnTerminationSignals(50ms);
            [[maybe_unused]] const auto written = ::write(ready[1], "x", 1);
            ::open(pipe.constData(), O_RDONLY);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::kill(child, sig);

        const std::optional<int> status = endedStatus(child, 20s);
        if (!status) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            FAIL() << "the signal did not end the process";
        }
        EXPECT_TRUE(WIFSIGNALED(*status));
        EXPECT_EQ(WTERMSIG(*status), sig);
    }
}

} // namespace
} // namespace kavrin
