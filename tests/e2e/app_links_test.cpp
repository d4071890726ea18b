#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

QString logText(const QString &home) {
    QString text;
    const QString folder = home + u"/Library/Logs/Zelta"_s;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(entry.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

TEST(AppLinks, ALinkOfASecondLaunchReachesTheRunningApp) {
    QTemporaryDir home;
    // Services nobody answers at: the app starts all the same.
    const QString env = home.path() + u"/app.env"_s;
    {
        QFile file(env);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("SUPABASE_URL=http://127.0.0.1:9\nSUPABASE_ANON_KEY=anon\n"
                   "POSTHOG_HOST=http://127.0.0.1:9\nPOSTHOG_API_KEY=key\n");
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"KAVRIN_ENV_FILE"_s, env);
    environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(KAVRIN_APP_PATH), {});
    ASSERT_TRUE(first.waitForStarted());
    // The root view is up once it has started the updater: without an update key built in it says
    // updates are off, with one its first pass fails on this home without a hidden folder.
    ASSERT_TRUE(test::spinUntil([&] {
        const QString log = logText(home.path());
        return log.contains(u"Updates are off"_s) || log.contains(u"Error checking for updates"_s);
    }))
        << logText(home.path()).toStdString();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(KAVRIN_APP_PATH), {u"zelta:no-separator"_s});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    // The first app handled the link: one without "://" is refused in one line of its log.
    EXPECT_TRUE(test::spinUntil([&] {
        return logText(home.path()).contains(u"Refused a link: A link without \"://\" can't be handled"_s);
    })) << logText(home.path()).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    first.terminate();
    ASSERT_TRUE(test::spinUntil([&] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
} // namespace kavrin
