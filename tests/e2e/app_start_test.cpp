#include "fake_tools.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

QString readAll(const QString &folder) {
    QString text;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(QDir::Files)) {
        QFile file(entry.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) {
            text += QString::fromUtf8(file.readAll());
        }
    }
    return text;
}

TEST(AppStart, OpensLogsItsStartAndQuitsCleanlyWhenAsked) {
    QTemporaryDir home;
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(KAVRIN_APP_PATH), {});
    ASSERT_TRUE(app.waitForStarted());

    const QString logFolder = home.path() + u"/Library/Logs/Zelta"_s;
    const bool logged = test::spinUntil(
        [&] { return readAll(logFolder).contains(u"[INFO   ] [App] Zelta! "_s); });
    EXPECT_TRUE(logged) << readAll(logFolder).toStdString();

    app.terminate();
    ASSERT_TRUE(test::spinUntil([&] { return app.state() == QProcess::NotRunning; }));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QString log = readAll(logFolder);
    EXPECT_TRUE(log.contains(u"════════ Zelta! session started ════════"_s));
    EXPECT_TRUE(log.contains(QStringLiteral("Zelta! " KAVRIN_VERSION_TEXT " starting"))) << log.toStdString();
}

} // namespace
} // namespace kavrin
