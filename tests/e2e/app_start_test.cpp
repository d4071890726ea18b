/*
 * Starts the built application as a real process in the environment of a test home, waits for its
 * log to show that it is up, then asks it to terminate and checks how it exited and what it
 * logged.
 */
#include "app_home_rig.h"
#include "run_task.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(AppStart, OpensLogsItsStartAndQuitsCleanlyWhenAsked) {
    e2e::AppHome home;
    QProcess app;
    app.setProcessEnvironment(home.environment);
    app.start(QStringLiteral(KAVRIN_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted());

    EXPECT_TRUE(home.logged(u"[INFO   ] [App] Zelta! "_s, std::chrono::seconds(20))) << home.log().toStdString();

    app.terminate();
    // The exit status and code mean something only once the process has ended, so a timeout here
    // stops the test.
    ASSERT_TRUE(test::spinUntil([&] { return app.state() == QProcess::NotRunning; }));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString log = home.log();
    EXPECT_TRUE(log.contains(u"════════ Zelta! session started ════════"_s));
    EXPECT_TRUE(log.contains(QStringLiteral("Zelta! " KAVRIN_VERSION_TEXT " starting"))) << log.toStdString();
}

} // namespace
} // namespace kavrin
