#include "app_home_rig.h"
#include "run_task.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(AppLinks, ALinkOfASecondLaunchReachesTheRunningApp) {
    e2e::AppHome home;
    // Services nobody answers at: the app starts all the same.
    home.writeEnvFile("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=anon\n"
                      "POSTHOG_HOST=http://127.0.0.1:9\nPOSTHOG_API_KEY=key\n");

    QProcess first;
    first.setProcessEnvironment(home.environment);
    first.start(QStringLiteral(KAVRIN_APP_PATH), {});
    ASSERT_TRUE(first.waitForStarted());
    // The root view is up once it has started the updater: without an update key built in it says
    // updates are off, with one its first pass fails on this home without a hidden folder.
    ASSERT_TRUE(test::spinUntil([&] {
        const QString log = home.log();
        return log.contains(u"Updates are off"_s) || log.contains(u"Error checking for updates"_s);
    }))
        << home.log().toStdString();

    QProcess second;
    second.setProcessEnvironment(home.environment);
    second.start(QStringLiteral(KAVRIN_APP_PATH), {u"zelta:no-separator"_s});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    // The first app handled the link: one without "://" is refused in one line of its log.
    EXPECT_TRUE(test::spinUntil([&] {
        return home.log().contains(u"Refused a link: A link without \"://\" can't be handled"_s);
    })) << home.log().toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(test::spinUntil([&] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
} // namespace kavrin
