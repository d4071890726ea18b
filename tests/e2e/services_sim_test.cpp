#include "services_sim.h"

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

    // With no port given, the system picks a free one. This socket has to stay open until the
    // program has exited, or the port would be free again and the program would start normally.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    QProcess sim;
    sim.start(QStringLiteral(KAVRIN_SERVICES_SIM), {u"--port"_s, QString::number(taken.serverPort())});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_TRUE(sim.readAllStandardError().contains("cannot listen"));
}

// scripts/run and the roads stop it with SIGTERM, often the moment it said it listens: one that
// missed the signal would outlive its run, holding its port and its log.
TEST(ServicesSimProgram, EndsOnTerminationEvenRightAfterItStartedListening) {
    // A signal lost to bad timing shows up only now and then, so one lucky round would prove
    // little.
    for (int round = 0; round < 20; ++round) {
        QProcess sim;
        sim.start(QStringLiteral(KAVRIN_SERVICES_SIM), {u"--port"_s, u"0"_s});
        ASSERT_TRUE(sim.waitForReadyRead(10000));
        ASSERT_TRUE(sim.readLine().startsWith("listening on ")) << round;
        sim.terminate();
        const bool ended = sim.waitForFinished(10000);
        // The result is kept before the kill, so the assertion below still reports the missed
        // signal while no process is left running.
        if (!ended) {
            sim.kill();
            sim.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "round " << round << ": the termination was missed";
        // A process that dies of SIGTERM's default action is reported as CrashExit, so this passes
        // only if the program handles the signal and exits by itself.
        EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit) << round;
        EXPECT_EQ(sim.exitCode(), 0) << round;
    }
}

TEST(ServicesSimProgram, WritesARequestLogWithoutBodies) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath(u"requests.log"_s);
    QProcess sim;
    sim.start(QStringLiteral(KAVRIN_SERVICES_SIM), {u"--port"_s, u"0"_s, u"--log"_s, logPath});
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    const QString first = QString::fromUtf8(sim.readLine()).trimmed();
    ASSERT_TRUE(first.startsWith(u"listening on "_s)) << first.toStdString();
    // "listening on " is 13 characters long, so "listening on 40123" yields 40123.
    const int port = first.mid(13).toInt();

    httplib::Client client("127.0.0.1", port);
    const auto res = client.Post("/auth/v1/token?grant_type=password", {{"apikey", "sim-anon-key"}},
                                 R"({"email":"a@b.c","password":"pw-in-body"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    // The program must have ended before the log is read, so that nothing is still waiting to be
    // written.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(10000));

    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains("pw-in-body"));
    // The log holds one JSON object per line. The whole object is compared, so any extra field,
    // such as a header or a body, fails the test too.
    const auto entry = nlohmann::json::parse(text.split('\n').first().toStdString());
    EXPECT_EQ(entry, (nlohmann::json{{"method", "POST"}, {"path", "/auth/v1/token"},
                                     {"query", "grant_type=password"}, {"status", 400}}));
}

// `depth` arrays one inside the other.
std::string nestedArrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A local program may send any body; the stand-in refuses one nested too deep as it would a body
// that is not JSON, and goes on answering.
TEST(ServicesSimProgram, RefusesDeeplyNestedJsonAndGoesOnAnswering) {
    test::ServicesSim sim;
    httplib::Client client("127.0.0.1", sim.port());
    client.set_read_timeout(30, 0);
    const httplib::Headers key{{"apikey", test::ServicesSim::anonKey().toStdString()}};
    const std::string deep = nestedArrays(100000);
    const struct {
        const char *name;
        std::string path;
        httplib::Headers headers;
        std::string body;
    } cases[] = {
        {"an analytics event", "/capture/", {}, R"({"api_key":"k","event":"e","properties":)" + deep + "}"},
        {"an analytics batch", "/batch/", {}, R"({"api_key":"k","batch":)" + deep + "}"},
        {"a sign-in", "/auth/v1/token?grant_type=password", key, R"({"email":)" + deep + "}"},
        {"a table row", "/rest/v1/usage", key, deep},
        {"objects rather than arrays", "/capture/", {},
         [] {
             // Two rounds would give {"a":{"a":1}}: well-formed JSON, which leaves the depth as
             // the reason to refuse it.
             std::string body;
             for (int i = 0; i < 100000; ++i) body += R"({"a":)";
             return body + "1" + std::string(100000, '}');
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = client.Post(c.path, c.headers, c.body, "application/json");
        // No result means no HTTP answer came at all, as when the program crashed on the body,
        // which is a different failure from a wrong status.
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 400) << result->body;
    }

    // Still answering, with nothing of the refused bodies kept, and nesting well within the
    // bound still taken.
    EXPECT_EQ(sim.events(), nlohmann::ordered_json::array());
    // With the body's own object and the properties object around them, these arrays make 202
    // levels.
    const std::string within = nestedArrays(200);
    const auto taken = client.Post("/capture/", R"({"api_key":"k","event":"e","properties":{"x":)" + within + "}}",
                                   "application/json");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->status, 200) << taken->body;
    EXPECT_EQ(sim.events().size(), 1u);
}

TEST(ServicesSimProgram, RefusesASeedFileNestedTooDeep) {
    QTemporaryDir dir;
    const QString seedPath = dir.filePath(u"seed.json"_s);
    QFile seed(seedPath);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write(QByteArray::fromStdString(R"({"tables":{"usage":)" + nestedArrays(100000) + "}}"));
    // Closing flushes the buffered text, so the program finds the whole file.
    seed.close();

    QProcess sim;
    sim.start(QStringLiteral(KAVRIN_SERVICES_SIM), {u"--port"_s, u"0"_s, u"--seed"_s, seedPath});
    ASSERT_TRUE(sim.waitForFinished(10000));
    // Nobody stops the program here. A normal exit tells a deliberate refusal from a stack
    // overflow while parsing.
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardError().contains("nests deeper than"));
}

} // namespace
} // namespace kavrin
