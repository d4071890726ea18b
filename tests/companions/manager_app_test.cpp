/*
 * Checks how the app launches the manager: a real manager binary is copied into a bundle in a
 * temporary home, then openManagerApp() is asked to open it on a port found beforehand. Off macOS
 * the executable is really started and questioned over HTTP; on macOS the call to the open command
 * is only recorded by the fake runner. The last test loosens the file mode and expects a logged
 * refusal.
 */
#include "companion_secret_file.h"
#include "platform/manager_app.h"

#include "engines/repositories/manager_client.h"
#include "fake_process_runner.h"
#include "log_capture.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// Listening on port 0 makes the system pick a port. The server closes when it goes out of scope,
// which leaves the number for the manager to bind; 0 comes back when listening failed.
int freePort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// The real manager installed in a version folder as the updater leaves it.
class ManagerAppTest : public ::testing::Test {
protected:
    // The members below are already built when this body runs, so home and secret can be used. The
    // folder comes first because QFile::copy() creates none, and the modes are set outright so
    // that the umask can't leave anything the trust check would refuse.
    ManagerAppTest() {
        QDir().mkpath(QFileInfo(managerExecutable(bundle())).path());
        QFile::copy(QStringLiteral(KAVRIN_MANAGER_PATH), managerExecutable(bundle()));
        ::chmod(QFile::encodeName(managerExecutable(bundle())), 0755);
        ::chmod(QFile::encodeName(QFileInfo(managerExecutable(bundle())).path()), 0755);
        // The manager the app starts inherits the secret file the app was pointed at.
        qputenv("KAVRIN_SECRET_FILE", secret.path().toLocal8Bit());
    }

    ~ManagerAppTest() override { qunsetenv("KAVRIN_SECRET_FILE"); }

    QString bundle() const { return home.filePath(u".zelta/1.5.0/ZeltaManager.app"_s); }

    QTemporaryDir home;
    test::CompanionSecretFile secret;
    int port = freePort();
    test::FakeProcessRunner processes; // nothing may be run through it on this platform
};

#ifndef Q_OS_MACOS
TEST_F(ManagerAppTest, StartsTheExecutableInsideTheBundleOnTheConfiguredPort) {
    const auto pid = test::runTask(openManagerApp(processes, bundle(), port));
    ASSERT_TRUE(pid.has_value());

    ManagerClient client(secret.address(u"http://localhost:%1"_s.arg(port)), systemClock());
    QString answer;
    // The process exists before it listens, so early calls throw and are tried again for up to
    // five seconds. If none succeeds, answer stays empty and the comparison below fails, after the
    // manager has been told to stop.
    test::spinUntil([&] {
        try {
            answer = test::runTask(client.sendModule(u"import"_s));
            return true;
        } catch (const CompanionHttpError &) {
            return false;
        }
    }, milliseconds(5000));
    ::kill(static_cast<pid_t>(*pid), SIGTERM);
    EXPECT_EQ(answer, uR"({"module":"import"})"_s);
    EXPECT_TRUE(processes.calls().empty());
}
#else
TEST_F(ManagerAppTest, OpensTheBundleOnTheConfiguredPort) {
    // With this canned success the bundle is never really opened; the test looks at the recorded
    // arguments instead.
    processes.on(u"open"_s).result = ProcessResult{0, {}, {}};
    test::runTask(openManagerApp(processes, bundle(), port));
    ASSERT_EQ(processes.calls().size(), 1u);
    EXPECT_EQ(processes.calls()[0].args, (QStringList{bundle(), u"--args"_s, u"--port"_s, QString::number(port)}));
}
#endif

TEST_F(ManagerAppTest, AManagerThatFailsTheTrustCheckIsNotOpened) {
    ::chmod(QFile::encodeName(managerExecutable(bundle())), 0777);
    test::LogCapture log;
    EXPECT_EQ(test::runTask(openManagerApp(processes, bundle(), port)), std::nullopt);
    EXPECT_TRUE(log.contains(u"Not opening "_s + managerExecutable(bundle()) + u": it is writable by others"_s));
    EXPECT_TRUE(processes.calls().empty());
}

} // namespace
} // namespace kavrin
