#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The stand-in's own command line, as a developer or scripts/run uses it.
TEST(ServicesSimProgram, HelpListsItsOptionsAndATakenPortIsRefused) {
    QProcess help;
    help.start(QStringLiteral(KAVRIN_SERVICES_SIM), {u"--help"_s});
    ASSERT_TRUE(help.waitForFinished(10000));
    EXPECT_EQ(help.exitCode(), 0);
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    for (const QString &option : {u"--port"_s, u"--seed"_s, u"--log"_s}) {
        EXPECT_TRUE(text.contains(option)) << option.toStdString();
    }

    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    QProcess sim;
    sim.start(QStringLiteral(KAVRIN_SERVICES_SIM), {u"--port"_s, QString::number(taken.serverPort())});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_TRUE(sim.readAllStandardError().contains("cannot listen"));
}

TEST(ServicesSimProgram, WritesARequestLogWithoutBodies) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(u"requests.log"_s);
    QProcess sim;
    sim.start(QStringLiteral(KAVRIN_SERVICES_SIM), {u"--port"_s, u"0"_s, u"--log"_s, logPath});
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    const QString first = QString::fromUtf8(sim.readLine()).trimmed();
    ASSERT_TRUE(first.startsWith(u"listening on "_s)) << first.toStdString();
    const int port = first.mid(13).toInt();

    httplib::Client client("127.0.0.1", port);
    const auto res = client.Post("/auth/v1/token?grant_type=password", {{"apikey", "sim-anon-key"}},
                                 R"({"email":"a@b.c","password":"pw-in-body"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains("pw-in-body"));
    const auto entry = nlohmann::json::parse(text.split('\n').first().toStdString());
    EXPECT_EQ(entry, (nlohmann::json{{"method", "POST"}, {"path", "/auth/v1/token"},
                                     {"query", "grant_type=password"}, {"status", 400}}));
}

} // namespace
} // namespace kavrin
