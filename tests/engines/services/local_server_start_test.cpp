/*
 * Covers finding a bundle's Info.plist, reading the app's version from it with defaults, and the
 * local server start that builds on both. The start launches main from the version's folder under
 * .zelta, gathers its output until a 20 s delay on the clock ends, hands that output to a callback
 * and keeps reading the pipes. The defaults call is faked, but the server is a real shell script,
 * and the files it creates or waits for in its folder keep it in step with the test. A GateClock
 * closes the window on demand, so the 20 s never really pass.
 */
#include "engines/services/local_server_start.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "engines/services/supabase_client.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "services_sim.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// A clock whose delays end only when the test opens the gate, so the collection window closes at
// a moment the test picks.
class GateClock final : public Clock {
public:
    QDateTime now() const override { return {}; }
    // The token is ignored, so a delay here ends through open() and not by cancellation.
    QCoro::Task<> delay(milliseconds duration, CancellationToken = {}) override {
        // Recorded before the wait, so a test can check the length while the window is still open.
        delays.push_back(duration);
        co_await gate_.wait();
    }
    // The gate stays open once set: a test may open it before the start, and the window then
    // closes as soon as it is asked for.
    void open() { gate_.setValue(); }
    std::vector<milliseconds> delays;

private:
    OneShot<void> gate_;
};

TEST(BundleInfoPlist, IsFoundFromTheExecutablesOwnBundle) {
    // The match has to be the executable's own Contents/MacOS folder. "MacOS fan" higher up must
    // not count, and in the nested case the inner bundle wins over Outer.app. A path outside a
    // bundle gives no value.
    const struct {
        QString executable;
        std::optional<QString> plist;
    } cases[] = {
        {u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s, u"/Applications/Kavrin.app/Contents/Info.plist"_s},
        {u"/Users/MacOS fan/Apps/Kavrin.app/Contents/MacOS/Kavrin"_s,
         u"/Users/MacOS fan/Apps/Kavrin.app/Contents/Info.plist"_s},
        {u"/x/Outer.app/Contents/MacOS/Inner.app/Contents/MacOS/Inner"_s,
         u"/x/Outer.app/Contents/MacOS/Inner.app/Contents/Info.plist"_s},
        {u"/opt/kavrin/bin/Kavrin"_s, std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bundleInfoPlist(c.executable), c.plist) << c.executable.toStdString();
    }
}

TEST(ReadBundleVersion, AnAnswerWinsAndAHungDefaultsEndsAtTheLimitOnTheClock) {
    const QString executable = u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s;
    const struct {
        const char *name;
        bool hangs;
        QString version;
        // The delays asked of the clock: none when the answer is there at once, one of the full
        // limit when it never comes.
        std::vector<milliseconds> delays;
    } cases[] = {
        {"answers", false, u"1.5.0"_s, {}},
        {"never answers", true, u""_s, {kBundleVersionLimit}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::LogCapture log;
        test::FakeProcessRunner processes;
        auto &defaults = processes.on(u"defaults"_s);
        defaults.result = ProcessResult{0, u"1.5.0\n"_s, {}};
        // The result stays set in both cases; hanging keeps it from being delivered, so the second
        // case must end with an empty version.
        defaults.hangs = c.hangs;
        test::FakeClock clock;
        EXPECT_EQ(test::runTask(readBundleVersion(processes, clock, executable)), c.version);
        EXPECT_EQ(clock.delays(), c.delays);
        EXPECT_EQ(log.contains(u"defaults did not answer within 5000 ms"_s), c.hangs);
        ASSERT_EQ(processes.calls().size(), 1u);
        // The runner reaps a hung child at the same limit.
        EXPECT_EQ(processes.calls()[0].limit, kBundleVersionLimit);
        EXPECT_EQ(processes.calls()[0].limitKind, LimitKind::Kill);
    }
}

// A runner that goes with its owner calls the read off: an empty version would send its caller on
// into the owner that went.
TEST(ReadBundleVersion, ARunnerThatGoesMidReadCallsTheReadOff) {
    test::LogCapture log;
    auto processes = std::make_unique<test::FakeProcessRunner>();
    processes->on(u"defaults"_s).hangs = true;
    // In manual mode the limit cannot pass by itself, which would end the read with an empty
    // version before the runner goes.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    EXPECT_THROW(test::runTaskTurning(readBundleVersion(*processes, clock, u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s),
                                      [&] {
                                          // Waits for the recorded call, so the runner goes while
                                          // the read is suspended on it. The null check is needed
                                          // because this may run again after the reset.
                                          if (processes && processes->calls().size() == 1) {
                                              processes.reset();
                                          }
                                      }),
                 CancelledError);
    EXPECT_FALSE(log.contains(u"defaults did not answer"_s));
}

TEST(ReadBundleVersion, AHungDefaultsLetsTheLocalServerStartGiveUp) {
    test::LogCapture log;
    test::FakeProcessRunner processes;
    processes.on(u"defaults"_s).hangs = true;
    test::FakeClock clock;
    // The callback is left empty, as the start gives up before there is output to send. The
    // default fake clock lets the limit pass without help.
    test::runTask(initLocalServer(LocalServerStart{processes, clock, u"/Users/me"_s,
                                                   u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s, {}}));
    EXPECT_TRUE(log.contains(
        u"The app's version could not be read; the manager app and the local server are not started"_s));
    EXPECT_EQ(processes.calls().size(), 1u) << "nothing else is run";
}

TEST(InitLocalServer, ARunThatStartedTheCompanionsLooksForNothingAndSaysSo) {
    test::LogCapture log;
    test::FakeProcessRunner processes;
    test::FakeClock clock;
    LocalServerStart start{processes, clock, u"/home/me"_s, u"/work/build/bin/Kavrin"_s, {}};
    start.startedByRun = true;
    test::runTask(initLocalServer(std::move(start)));
    EXPECT_TRUE(processes.calls().empty());
    EXPECT_TRUE(log.contains(u"This run started the manager app and the local server; the app uses them as they are"_s));
    // The executable lies outside a bundle, so a start that still tried to read the version would
    // log this line.
    EXPECT_FALSE(log.contains(u"The app's version could not be read"_s));
}

// An installed version whose local server is a script that reports what it was given, then waits
// for the test to let it write megabytes on both streams.
class LocalServerStartTest : public ::testing::Test {
protected:
    LocalServerStartTest() {
        // The bytes \303\274 are ü in UTF-8, so the report also shows how output is decoded. The
        // two %s print variables that the start must put in the child's environment. After
        // "started" the script polls for "gate", then writes 4,000,000 bytes to each stream, far
        // more than a pipe usually holds, so with open pipes it reaches "done" only if they are
        // being read.
        writeServer(u"#!/bin/sh\n"
                    "dir=$(dirname \"$0\")\n"
                    "printf 'early out \\303\\274 %s %s\\n' \"$NUMBA_DISABLE_CACHING\" \"$NUMBA_CACHE_DIR\"\n"
                    "printf 'early err\\n' >&2\n"
                    ": > \"$dir/started\"\n"
                    "while [ ! -e \"$dir/gate\" ]; do sleep 0.01; done\n"
                    "head -c 4000000 /dev/zero | tr '\\0' a\n"
                    "head -c 4000000 /dev/zero | tr '\\0' b >&2\n"
                    ": > \"$dir/done\"\n"_s);
        // The rule names the arguments too, so the version is tied to this plist and this key.
        processes.on(u"defaults"_s, QStringList{u"read"_s, plist(), u"CFBundleShortVersionString"_s}).result =
            ProcessResult{0, u"1.5.0\n"_s, {}};
    }

    QString versionFolder() const { return home.filePath(u".zelta/1.5.0"_s); }
    QString executable() const { return home.filePath(u"Apps/Kavrin.app/Contents/MacOS/Kavrin"_s); }
    QString plist() const { return home.filePath(u"Apps/Kavrin.app/Contents/Info.plist"_s); }
    bool serverTouched(const QString &name) const { return QFileInfo::exists(versionFolder() + u"/"_s + name); }

    // Replaces an earlier script, since opening for writing truncates the file. Mode 0755 makes
    // main executable and denies others write access whatever the umask is; a main that others can
    // write to would be refused.
    void writeServer(const QString &script) {
        QDir().mkpath(versionFolder());
        QFile file(versionFolder() + u"/main"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script.toUtf8());
        file.close();
        ::chmod(QFile::encodeName(file.fileName()), 0755);
        ::chmod(QFile::encodeName(versionFolder()), 0755);
    }

    LocalServerStart start() {
        // The callback records each report in `sent`. Tests that need a backend replace sendLogs
        // on the returned value.
        return LocalServerStart{processes, clock, home.path(), executable(),
                                [this](QString out, QString err) -> QCoro::Task<> {
                                    sent.push_back({out, err});
                                    co_return;
                                }};
    }

    // The server writes its early lines before it touches "started", so by then they wait in the
    // pipes, and turns of the event loop that poll without blocking read them.
    static void readWhatThePipesHold() {
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    // Starts, lets the early lines arrive, checks the one 20 s window with `beforeTheWindowEnds`,
    // then closes the window and waits for the start to finish.
    void runThroughTheWindow(LocalServerStart s, const std::function<void()> &beforeTheWindowEnds) {
        // Shared, because a failed ASSERT returns from here while the coroutine may still be
        // suspended; a later write to a plain local would then hit a dead stack frame.
        auto running = std::make_shared<bool>(true);
        // The start and the flag are parameters, not captures. A coroutine keeps its parameters in
        // its own frame, while captures live in the lambda object, a temporary that is gone after
        // this statement.
        auto task = [](LocalServerStart s, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await initLocalServer(std::move(s));
            *flag = false;
        }(std::move(s), running);

        ASSERT_TRUE(test::spinUntil([&] { return serverTouched(u"started"_s); }));
        readWhatThePipesHold();
        // Exactly one entry: defaults answers at once, so reading the version adds no delay of its
        // own.
        EXPECT_EQ(clock.delays, std::vector<milliseconds>{milliseconds(20000)});
        beforeTheWindowEnds();

        clock.open();
        ASSERT_TRUE(test::spinUntil([&] { return !*running; }, milliseconds(10000)));
    }

    // Megabytes after the window: the app keeps reading, so the server runs to its end.
    void expectDrainedAfterTheWindow() {
        // Opening for writing creates the empty file the script polls for, and the temporary
        // closes it again at once. If the pipes then stayed open but unread, the script would
        // block in its large writes and "done" would never appear.
        QFile(versionFolder() + u"/gate"_s).open(QIODevice::WriteOnly);
        EXPECT_TRUE(test::spinUntil([&] { return serverTouched(u"done"_s); }, milliseconds(10000)));
    }

    // GoogleTest builds a new fixture for each test, so the home folder, the gate and the reports
    // are not shared between tests. Cases looped inside one test do share them.
    QTemporaryDir home;
    test::FakeProcessRunner processes;
    GateClock clock;
    std::vector<std::pair<QString, QString>> sent;
};

TEST_F(LocalServerStartTest, ReportsExactlyTheFirstOutputAndKeepsTheServerDrained) {
    test::LogCapture log;
    // Nothing may be reported while the window is open, although the early lines have already been
    // written.
    runThroughTheWindow(start(), [&] { EXPECT_TRUE(sent.empty()); });
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, u"early out ü 1 /tmp\n"_s);
    EXPECT_EQ(sent[0].second, u"early err\n"_s);

    expectDrainedAfterTheWindow();
    // This home has no manager app. That is logged and the server is started all the same.
    EXPECT_TRUE(log.contains(u"Not opening "_s + versionFolder() + u"/ZeltaManager.app/Contents/MacOS/ZeltaManager: it does not exist"_s));
}

TEST_F(LocalServerStartTest, TheFirstOutputBecomesOneLogRowOfTheSignedInUser) {
    test::ServicesSim backend;
    MemorySecretStore secrets;
    SupabaseClient supabase({backend.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    test::runTask(supabase.signInWithPassword(u"ana@example.com"_s, u"right-password"_s));
    LocalServerStart s = start();
    // Puts the real sender in place of the recorder, so the two streams must end up in server_log
    // and server_error of a single row.
    s.sendLogs = sendLogsToBackend(supabase);

    runThroughTheWindow(s, [&] { EXPECT_TRUE(backend.table(u"localserverlogs"_s).empty()); });
    const nlohmann::ordered_json expected = {{{"user_id", test::ServicesSim::userId().toStdString()},
                                              {"email", "ana@example.com"},
                                              {"server_log", "early out ü 1 /tmp\n"},
                                              {"server_error", "early err\n"}}};
    EXPECT_EQ(backend.table(u"localserverlogs"_s).dump(), expected.dump());

    expectDrainedAfterTheWindow();
    EXPECT_EQ(backend.table(u"localserverlogs"_s).size(), 1u) << "the later output is never sent";
}

TEST_F(LocalServerStartTest, WithNobodySignedInTheStartFailsAndNoRowIsWritten) {
    test::ServicesSim backend;
    MemorySecretStore secrets;
    SupabaseClient supabase({backend.url(), test::ServicesSim::anonKey()}, secrets, systemClock());
    // A server that ends by itself, so this test needs no gate file.
    writeServer(u"#!/bin/sh\nprintf 'up\\n'\n"_s);
    LocalServerStart s = start();
    s.sendLogs = sendLogsToBackend(supabase);
    clock.open();
    // The sender's error passes through initLocalServer to the caller and is not swallowed.
    EXPECT_THROW(test::runTask(initLocalServer(s)), AuthSessionMissingError);
    EXPECT_TRUE(backend.table(u"localserverlogs"_s).empty());
}

TEST_F(LocalServerStartTest, TheReportKeepsNoMoreThanItsCap) {
    writeServer(u"#!/bin/sh\n"
                "printf '0123456789abcdef'\n"
                ": > \"$(dirname \"$0\")/started\"\n"_s);
    LocalServerStart s = start();
    // The script prints 16 characters against a cap of 10, so the report keeps 0123456789 and
    // drops abcdef.
    s.reportCap = 10;
    auto running = std::make_shared<bool>(true);
    auto task = [](LocalServerStart s, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await initLocalServer(std::move(s));
        *flag = false;
    }(s, running);
    ASSERT_TRUE(test::spinUntil([&] { return serverTouched(u"started"_s); }));
    readWhatThePipesHold();
    clock.open();
    ASSERT_TRUE(test::spinUntil([&] { return !*running; }));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, u"0123456789"_s);
}

TEST_F(LocalServerStartTest, StartsNothingWhenTheVersionCannotBeRead) {
    // A missing result means that no rule is set for defaults. The version ../1.5.0, joined to
    // .zelta, would lead to 1.5.0 directly in the home folder, so it counts as unreadable. In the
    // last case defaults would answer, but there is no bundle to take a plist from.
    const struct {
        const char *name;
        QString executable;
        std::optional<ProcessResult> defaults;
    } cases[] = {
        {"defaults fails", executable(), ProcessResult{1, {}, u"does not exist"_s}},
        {"defaults is missing", executable(), std::nullopt},
        {"a version that climbs out of its folder", executable(), ProcessResult{0, u"../1.5.0\n"_s, {}}},
        {"the app runs outside a bundle", home.filePath(u"bin/Kavrin"_s), ProcessResult{0, u"1.5.0"_s, {}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A runner of its own, because the fixture's already answers defaults with a good version.
        test::FakeProcessRunner runner;
        if (c.defaults) {
            runner.on(u"defaults"_s).result = *c.defaults;
        }
        test::LogCapture log;
        LocalServerStart s = start();
        LocalServerStart local{runner, clock, s.home, c.executable, s.sendLogs};
        test::runTask(initLocalServer(local));
        EXPECT_TRUE(log.contains(u"The app's version could not be read; the manager app and the local server are not started"_s));
        EXPECT_TRUE(sent.empty());
        // No delay was asked for, so the collection window never opened.
        EXPECT_TRUE(clock.delays.empty());
    }
    // A working main is in place in the 1.5.0 folder, so its missing marker shows that none of the
    // cases ran it.
    EXPECT_FALSE(serverTouched(u"started"_s));
}

TEST_F(LocalServerStartTest, StartsTheServerOnThePortTheAppCalls) {
    const struct {
        const char *name;
        std::optional<int> port;
        QString arguments;
    } cases[] = {
        {"a port of the run's", 64990, u"--port 64990"_s},
        {"none", std::nullopt, u""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the second case would find the first case's file and go on before its own
        // server had run.
        QFile::remove(versionFolder() + u"/arguments"_s);
        writeServer(u"#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/arguments\"\n"_s);
        LocalServerStart s = start();
        s.localServerPort = c.port;
        auto running = std::make_shared<bool>(true);
        auto task = [](LocalServerStart s, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await initLocalServer(std::move(s));
            *flag = false;
        }(s, running);
        ASSERT_TRUE(test::spinUntil([&] { return serverTouched(u"arguments"_s); }));
        // Both cases share the clock, so in the second one the gate is already open when the
        // window begins.
        clock.open();
        ASSERT_TRUE(test::spinUntil([&] { return !*running; }));
        QFile arguments(versionFolder() + u"/arguments"_s);
        // The shell creates the file before echo writes to it, so its existence is not enough.
        // Even without arguments echo writes a newline, so the size always goes above 0.
        ASSERT_TRUE(test::spinUntil([&] { return arguments.size() > 0; }));
        ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(arguments.readAll()).trimmed(), c.arguments);
    }
}

TEST_F(LocalServerStartTest, AServerThatFailsTheTrustCheckIsNotStarted) {
    ::chmod(QFile::encodeName(versionFolder() + u"/main"_s), 0777);
    test::LogCapture log;
    test::runTask(initLocalServer(start()));
    // A refused server is logged and the call returns normally, unlike one that was tried and
    // could not start.
    EXPECT_TRUE(log.contains(u"Not starting "_s + versionFolder() + u"/main: it is writable by others"_s));
    EXPECT_TRUE(clock.delays.empty());
    EXPECT_FALSE(serverTouched(u"started"_s));
}

TEST_F(LocalServerStartTest, AServerThatCannotStartFailsTheCall) {
    // The file is executable and passes the trust check, so the failure comes only when the system
    // looks for the missing interpreter.
    writeServer(u"#!/kavrin/no/such/interpreter\n"_s);
    try {
        test::runTask(initLocalServer(start()));
        ADD_FAILURE() << "expected a failure";
    } catch (const Failure &error) {
        // Only the beginning of the message is pinned; whatever follows the path is left open.
        EXPECT_TRUE(error.message().startsWith(u"Failed to start "_s + versionFolder() + u"/main"_s))
            << error.message().toStdString();
    }
    EXPECT_TRUE(sent.empty());
}

} // namespace
} // namespace kavrin
