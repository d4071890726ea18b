#include <QProcess>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

struct SimRun {
    int exitCode;
    QString out;
    QString err;
};

SimRun runSim(const QStringList &args) {
    QProcess process;
    process.start(QStringLiteral(KAVRIN_PTSL_SIM), args);
    process.waitForFinished(10000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(PtslSim, CommandLine) {
    const struct {
        QStringList args;
        int exitCode;
        QString says;  // in stdout for 0, in stderr otherwise
    } cases[] = {
        {{u"--help"_s}, 0, u"--port N"_s},
        {{u"--port"_s, u"http"_s}, 2, u"bad port"_s},
        {{u"--port"_s, u"70000"_s}, 2, u"bad port"_s},
        {{u"--port"_s}, 2, u"--port needs a value"_s},
        {{u"--verbose"_s}, 2, u"unknown option --verbose"_s},
        {{u"--session"_s, u"/nonexistent/session.json"_s}, 2, u"cannot read session file"_s},
    };
    for (const auto &c : cases) {
        const SimRun run = runSim(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(u' ').toStdString();
        EXPECT_TRUE((c.exitCode == 0 ? run.out : run.err).contains(c.says))
            << (c.args.join(u' ') + u": "_s + run.out + run.err).toStdString();
    }
}

} // namespace
} // namespace kavrin
