#include "fake_tools.h"
#include "run_task.h"
#include "services_sim.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>


#include <csignal>
#include <sys/prctl.h>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

// The app's window as a user reaches it: the app draws into Qt's VNC platform, which puts no
// window on any display, and this keyboard types into it over the remote-framebuffer protocol.
class VncKeyboard {
public:
    // X keysyms: printable ASCII is its own code.
    static constexpr quint32 kTab = 0xff09;
    static constexpr quint32 kReturn = 0xff0d;

    bool connectTo(int port) {
        const bool up = test::spinUntil([&] {
            socket_.abort();
            socket_.connectToHost(u"127.0.0.1"_s, quint16(port));
            return socket_.waitForConnected(1000);
        });
        if (!up) {
            return false;
        }
        const QByteArray version = read(12);
        if (!version.startsWith("RFB 003.")) {
            return false;
        }
        // Qt's server speaks 3.3, where the server names the one security type; later versions
        // offer a list and confirm the choice.
        const bool legacy = version < QByteArray("RFB 003.007\n");
        socket_.write(legacy ? "RFB 003.003\n" : "RFB 003.008\n");
        if (legacy) {
            const QByteArray type = read(4);
            if (type.size() != 4 || qFromBigEndian<quint32>(type.constData()) != 1) {
                return false;
            }
        } else {
            const QByteArray count = read(1);
            if (count.isEmpty() || count.at(0) == 0 || !read(quint8(count.at(0))).contains('\x01')) {
                return false;
            }
            socket_.write(QByteArray(1, '\x01')); // no authentication: loopback only
            const QByteArray result = read(4);
            if (result.size() != 4 || qFromBigEndian<quint32>(result.constData()) != 0) {
                return false;
            }
        }
        socket_.write(QByteArray(1, '\x01')); // share the desktop
        const QByteArray init = read(24);
        if (init.size() != 24) {
            return false;
        }
        read(int(qFromBigEndian<quint32>(init.constData() + 20)));
        return socket_.state() == QAbstractSocket::ConnectedState;
    }

    void key(quint32 keysym) {
        for (const bool down : {true, false}) {
            QByteArray event(8, '\0');
            event[0] = 4;
            event[1] = down ? 1 : 0;
            qToBigEndian<quint32>(keysym, event.data() + 4);
            socket_.write(event);
        }
        socket_.flush();
    }

    void type(const QString &text) {
        for (const QChar c : text) {
            key(c.unicode());
        }
    }

private:
    QByteArray read(int size) {
        QByteArray bytes;
        while (bytes.size() < size) {
            if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(10000)) {
                break;
            }
            bytes += socket_.read(size - bytes.size());
        }
        return bytes;
    }

    QTcpSocket socket_;
};

ordered_json seedFile(const QString &name) {
    QFile file(QStringLiteral(KAVRIN_STANDINS_DIR "/services_sim/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + name.toStdString());
    }
    return ordered_json::parse(file.readAll().toStdString());
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The app run as a program against services-sim, its Accessibility probe answered yes by
// fake-osascript.
class SignInRoad : public ::testing::Test {
protected:
    explicit SignInRoad(const QString &seed = u"seed.json"_s) : sim(seedFile(seed)) {
        tools.setRules({{"rules", {{{"tool", "osascript"}, {"contains", "UI elements enabled"}, {"stdout", "true\n"}},
                                   {{"tool", "osascript"}, {"stdout", "true\n"}},
                                   {{"tool", "defaults"}, {"exitCode", 1}},
                                   {{"tool", "open"}}}}});
        QFile env(home.path() + u"/app.env"_s);
        EXPECT_TRUE(env.open(QIODevice::WriteOnly));
        env.write(u"SUPABASE_URL=%1\nSUPABASE_ANON_KEY=%2\nPOSTHOG_HOST=%1\nPOSTHOG_API_KEY=phc_road\n"_s
                      .arg(sim.url(), test::ServicesSim::anonKey())
                      .toUtf8());
        environment = tools.processEnvironment();
        environment.insert(u"HOME"_s, home.path());
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.path());
        environment.insert(u"KAVRIN_ENV_FILE"_s, home.path() + u"/app.env"_s);
        vncPort = freePort();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"vnc:size=1100x760:port=%1"_s.arg(vncPort));
    }

    ~SignInRoad() override {
        for (QProcess *process : {&app, &second}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }

    void launch() {
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A test that dies must not leave the app behind.
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        app.start(QStringLiteral(KAVRIN_APP_PATH), {});
        ASSERT_TRUE(app.waitForStarted());
        ASSERT_TRUE(keyboard.connectTo(vncPort));
    }

    QString log() const {
        QString text;
        for (const QFileInfo &entry : QDir(home.path() + u"/Library/Logs/Zelta"_s).entryInfoList(QDir::Files)) {
            QFile file(entry.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly)) {
                text += QString::fromUtf8(file.readAll());
            }
        }
        return text;
    }

    bool logged(const QString &text) {
        return test::spinUntil([&] { return log().contains(text); }, std::chrono::seconds(30));
    }

    bool hasEvent(const std::string &name) {
        for (const auto &event : sim.events()) {
            if (event.value("event", std::string()) == name) {
                return true;
            }
        }
        return false;
    }

    QTemporaryDir home;
    test::ServicesSim sim;
    test::FakeTools tools;
    QProcessEnvironment environment;
    int vncPort = 0;
    QProcess app;
    QProcess second;
    VncKeyboard keyboard;
};

TEST_F(SignInRoad, ADemoUserSignsInAndReachesTheShell) {
    launch();
    ASSERT_TRUE(logged(u"❌ An unexpected error occurred: Auth session missing!"_s)) << log().toStdString();
    ASSERT_TRUE(logged(u"versionSupa "_s));
    // The form has the e-mail field focused: type, Tab to the password, Enter.
    keyboard.type(u"demo@kavrin.test"_s);
    keyboard.key(VncKeyboard::kTab);
    keyboard.type(u"demo-password"_s);
    keyboard.key(VncKeyboard::kReturn);
    ASSERT_TRUE(logged(u"The shell takes over from the sign-in screen"_s)) << log().toStdString();

    EXPECT_EQ(sim.countRequests(u"/auth/v1/token"_s, u"grant_type=password"_s), 1);
    ASSERT_TRUE(test::spinUntil([&] { return sim.table(u"usage"_s).size() == 1; }));
    EXPECT_EQ(sim.table(u"usage"_s).front().at("email"), "demo@kavrin.test");
    EXPECT_TRUE(test::spinUntil([&] { return hasEvent("login"); }));
    // The password stays out of the log folder, the preferences and every record.
    const QString secret = u"demo-password"_s;
    EXPECT_FALSE(log().contains(secret));
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(secret.toUtf8())) << file.fileName().toStdString();
    }
    EXPECT_EQ(sim.events().dump().find(secret.toStdString()), std::string::npos);
    EXPECT_EQ(sim.requests().dump().find(secret.toStdString()), std::string::npos);
}

class SignInRoadUpdate : public SignInRoad {
protected:
    SignInRoadUpdate() : SignInRoad(u"seed-update.json"_s) {}
};

TEST_F(SignInRoadUpdate, AMandatoryVersionRowShowsTheUpdateScreen) {
    launch();
    ASSERT_TRUE(logged(u"The sign-in screen shows the update screen"_s)) << log().toStdString();
    // Nothing leads past it: typing and Enter sign nobody in.
    keyboard.type(u"demo@kavrin.test"_s);
    keyboard.key(VncKeyboard::kReturn);
    QTest::qWait(300);
    EXPECT_EQ(sim.countRequests(u"/auth/v1/token"_s, u"grant_type=password"_s), 0);
    EXPECT_FALSE(log().contains(u"The shell takes over"_s));
}

} // namespace
} // namespace kavrin
