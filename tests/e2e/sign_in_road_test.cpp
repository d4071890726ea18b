#include "app_home_rig.h"
#include "fake_tools.h"
#include "run_task.h"
#include "services_sim.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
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

// SIGTERM first: the app quits cleanly on it.
void stopProcess(QProcess &process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

// A Secret Service of the test's own: a private session bus and a keyring daemon whose files live
// in a throwaway folder, so a kept session outlives one run of the app without any real keyring or
// bus being touched.
class PrivateSecretService {
public:
    ~PrivateSecretService() {
        // The keyring first: it would otherwise see its bus go and complain.
        stopProcess(keyring_);
        stopProcess(bus_);
    }

    void start() {
        ASSERT_TRUE(dir_.isValid());
        for (const char *tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is missing: scripts/setup installs it";
        }
        const QString root = dir_.path();
        ASSERT_TRUE(QDir(root).mkpath(u"run"_s));
        QFile::setPermissions(root + u"/run"_s, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment_.remove(u"GNOME_KEYRING_CONTROL"_s);
        environment_.insert(u"HOME"_s, root);
        environment_.insert(u"XDG_DATA_HOME"_s, root + u"/data"_s);
        environment_.insert(u"XDG_CONFIG_HOME"_s, root + u"/config"_s);
        environment_.insert(u"XDG_CACHE_HOME"_s, root + u"/cache"_s);
        environment_.insert(u"XDG_RUNTIME_DIR"_s, root + u"/run"_s);

        // No service folders: nothing is started on demand, the keyring below included, so a call
        // that comes too early fails instead of reaching a daemon with the wrong home.
        QFile config(root + u"/bus.conf"_s);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(u"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     u" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     u"<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                     u"<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     u"<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n"_s
                         .arg(root + u"/run"_s)
                         .toUtf8());
        config.close();
        startChild(bus_, u"dbus-daemon"_s,
                   {u"--config-file=%1"_s.arg(config.fileName()), u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
        ASSERT_TRUE(bus_.waitForStarted(10000));
        ASSERT_TRUE(test::spinUntil([&] { return bus_.canReadLine() || bus_.state() == QProcess::NotRunning; }))
            << "the session bus gave no address";
        address_ = QString::fromUtf8(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty()) << "the session bus gave no address";
        environment_.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address_);

        // --unlock reads the login keyring's password on stdin and creates that keyring unlocked
        // as the default one, so no prompt is ever asked for.
        keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startChild(keyring_, u"gnome-keyring-daemon"_s, {u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s});
        ASSERT_TRUE(keyring_.waitForStarted(10000));
        keyring_.write("throwaway-road-password");
        keyring_.closeWriteChannel();
        ASSERT_TRUE(test::spinUntil([&] { return serving() || keyring_.state() == QProcess::NotRunning; },
                                    std::chrono::seconds(30)) &&
                    keyring_.state() == QProcess::Running)
            << "the keyring daemon did not take the Secret Service's name";
    }

    QString busAddress() const { return address_; }

private:
    void startChild(QProcess &process, const QString &program, const QStringList &arguments) {
        process.setProcessEnvironment(environment_);
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        process.start(program, arguments);
    }

    bool serving() const {
        QProcess ask;
        ask.setProcessEnvironment(environment_);
        ask.start(u"dbus-send"_s, {u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s,
                                   u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.NameHasOwner"_s,
                                   u"string:org.freedesktop.secrets"_s});
        if (!ask.waitForFinished(10000)) {
            ask.kill();
            ask.waitForFinished(5000);
            return false;
        }
        return ask.readAllStandardOutput().contains("boolean true");
    }

    QTemporaryDir dir_;
    QProcessEnvironment environment_;
    QString address_;
    QProcess bus_;
    QProcess keyring_;
};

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
        home.writeEnvFile(u"SUPABASE_URL=%1\nSUPABASE_ANON_KEY=%2\nPOSTHOG_HOST=%1\nPOSTHOG_API_KEY=phc_road\n"_s
                              .arg(sim.url(), test::ServicesSim::anonKey())
                              .toUtf8());
        // Never the developer's own session bus, found directly or through the display: the app
        // would keep the demo session in their real keyring, under the real app's name.
        home.environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        home.environment.remove(u"DISPLAY"_s);
        home.environment.remove(u"WAYLAND_DISPLAY"_s);
        vncPort = freePort();
        home.environment.insert(u"QT_QPA_PLATFORM"_s, u"vnc:size=1100x760:port=%1"_s.arg(vncPort));
    }

    ~SignInRoad() override { stopApps(); }

    void stopApps() {
        for (QProcess *process : {&app, &second}) {
            stopProcess(*process);
        }
    }

    void launch() { launch(app); }

    void launch(QProcess &process) {
        // The screen's port was free when chosen, but a connection of a test beside this one can
        // take it before the app binds it; the app is then started again on another.
        for (int attempt = 1;; ++attempt) {
            process.setProcessEnvironment(home.environment);
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // A test that dies must not leave the app behind.
            process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
            process.start(QStringLiteral(KAVRIN_APP_PATH), {});
            ASSERT_TRUE(process.waitForStarted());
            if (keyboard.connectTo(vncPort)) {
                return;
            }
            ASSERT_LT(attempt, 3) << "the app's screen could not be reached";
            stopProcess(process);
            vncPort = freePort();
            home.environment.insert(u"QT_QPA_PLATFORM"_s, u"vnc:size=1100x760:port=%1"_s.arg(vncPort));
        }
    }

    bool hasEvent(const std::string &name) {
        for (const auto &event : sim.events()) {
            if (event.value("event", std::string()) == name) {
                return true;
            }
        }
        return false;
    }

    test::ServicesSim sim;
    test::FakeTools tools;
    // Its environment has the fake programs first on PATH.
    e2e::AppHome home{tools.processEnvironment()};
    int vncPort = 0;
    QProcess app;
    QProcess second;
    VncKeyboard keyboard;
};

TEST_F(SignInRoad, ADemoUserSignsInAndReachesTheShell) {
    launch();
    ASSERT_TRUE(home.logged(u"❌ An unexpected error occurred: Auth session missing!"_s)) << home.log().toStdString();
    ASSERT_TRUE(home.logged(u"versionSupa "_s));
    // The form has the e-mail field focused: type, Tab to the password, Enter.
    keyboard.type(u"demo@kavrin.test"_s);
    keyboard.key(VncKeyboard::kTab);
    keyboard.type(u"demo-password"_s);
    keyboard.key(VncKeyboard::kReturn);
    ASSERT_TRUE(home.logged(u"The shell takes over from the sign-in screen"_s)) << home.log().toStdString();

    EXPECT_EQ(sim.countRequests(u"/auth/v1/token"_s, u"grant_type=password"_s), 1);
    ASSERT_TRUE(test::spinUntil([&] { return sim.table(u"usage"_s).size() == 1; }));
    EXPECT_EQ(sim.table(u"usage"_s).front().at("email"), "demo@kavrin.test");
    EXPECT_TRUE(test::spinUntil([&] { return hasEvent("login"); }));
    // The password stays out of the log folder, the preferences and every record.
    const QString secret = u"demo-password"_s;
    EXPECT_FALSE(home.log().contains(secret));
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
    ASSERT_TRUE(home.logged(u"The sign-in screen shows the update screen"_s)) << home.log().toStdString();
    // Nothing leads past it: typing and Enter sign nobody in.
    keyboard.type(u"demo@kavrin.test"_s);
    keyboard.key(VncKeyboard::kReturn);
    QTest::qWait(300);
    EXPECT_EQ(sim.countRequests(u"/auth/v1/token"_s, u"grant_type=password"_s), 0);
    EXPECT_FALSE(home.log().contains(u"The shell takes over"_s));
}

// The app's session kept in a real Secret Service from one run to the next.
class SignInRoadKept : public SignInRoad {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(secrets.start());
        home.environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, secrets.busAddress());
    }

    // The apps go before the keyring they talk to.
    void TearDown() override { stopApps(); }

    void signIn() {
        ASSERT_TRUE(home.logged(u"versionSupa "_s)) << home.log().toStdString();
        keyboard.type(u"demo@kavrin.test"_s);
        keyboard.key(VncKeyboard::kTab);
        keyboard.type(u"demo-password"_s);
        keyboard.key(VncKeyboard::kReturn);
        ASSERT_TRUE(home.logged(u"The shell takes over from the sign-in screen"_s)) << home.log().toStdString();
    }

    int userReads() const {
        int count = 0;
        for (const auto &request : sim.requests()) {
            if (request.value("method", std::string()) == "GET" && request.value("path", std::string()) == "/auth/v1/user") {
                ++count;
            }
        }
        return count;
    }

    void clearLog() { ASSERT_TRUE(QDir(home.logFolder()).removeRecursively()); }

    PrivateSecretService secrets;
};

TEST_F(SignInRoadKept, ARestoredSessionGoesStraightOn) {
    ASSERT_NO_FATAL_FAILURE(launch(app));
    ASSERT_NO_FATAL_FAILURE(signIn());
    EXPECT_FALSE(home.log().contains(u"The secret store could not"_s)) << home.log().toStdString();
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    const int passwordSignIns = sim.countRequests(u"/auth/v1/token"_s, u"grant_type=password"_s);
    const int refreshes = sim.countRequests(u"/auth/v1/token"_s, u"grant_type=refresh_token"_s);
    const int readsBefore = userReads();
    ASSERT_EQ(passwordSignIns, 1);
    ASSERT_NO_FATAL_FAILURE(clearLog());

    ASSERT_NO_FATAL_FAILURE(launch(second));
    ASSERT_TRUE(home.logged(u"The shell takes over from the sign-in screen"_s)) << home.log().toStdString();
    // Straight on: the form was never waited on and nobody typed a password.
    EXPECT_FALSE(home.log().contains(u"Auth session missing"_s)) << home.log().toStdString();
    EXPECT_FALSE(home.log().contains(u"The secret store could not"_s)) << home.log().toStdString();
    EXPECT_EQ(sim.countRequests(u"/auth/v1/token"_s, u"grant_type=password"_s), passwordSignIns);
    EXPECT_EQ(sim.countRequests(u"/auth/v1/token"_s, u"grant_type=refresh_token"_s), refreshes + 1);
    EXPECT_GT(userReads(), readsBefore);
}

} // namespace
} // namespace kavrin
