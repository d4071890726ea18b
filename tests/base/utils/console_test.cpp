#include "base/utils/log.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Standard error led into a pipe for the test's span, read without waiting.
class ConsolePipe {
public:
    ConsolePipe() {
        flushConsole();
        if (::pipe(ends_) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        ::fcntl(ends_[0], F_SETFL, O_NONBLOCK);
        saved_ = ::dup(STDERR_FILENO);
        ::dup2(ends_[1], STDERR_FILENO);
    }
    ~ConsolePipe() {
        flushConsole();
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    std::string readNow() {
        std::string text;
        char chunk[4096];
        for (ssize_t got; (got = ::read(ends_[0], chunk, sizeof chunk)) > 0;) {
            text.append(chunk, std::size_t(got));
        }
        return text;
    }

private:
    int ends_[2] = {-1, -1};
    int saved_ = -1;
};

// One turn of a running event loop, which goes to wait for its timer at least once.
void runOneTurn() {
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(Console, TheUiThreadsLinesGoOutTogetherAsItsLoopWaitsAndInOrderWithOtherThreads) {
    ConsolePipe console;
    runOneTurn();

    writeConsoleLine(u"first"_s);
    logDebugLines({u"second"_s}, LogLevel::info);
    EXPECT_EQ(console.readNow(), "") << "written before the turn ends";
    runOneTurn();
    const std::string turn = console.readNow();
    EXPECT_NE(turn.find("first\n"), std::string::npos);
    EXPECT_LT(turn.find("first\n"), turn.find("second\n"));

    // A worker's line goes out at once, after what the UI thread's turn had written so far.
    writeConsoleLine(u"ui"_s);
    std::thread([] { writeConsoleLine(u"worker"_s); }).join();
    EXPECT_EQ(console.readNow(), "ui\nworker\n");
}

TEST(Console, WaitingLinesGoOutWhenFlushed) {
    ConsolePipe console;
    runOneTurn();
    writeConsoleLine(u"before an abort"_s);
    flushConsole();
    EXPECT_EQ(console.readNow(), "before an abort\n");
}

} // namespace
} // namespace kavrin
