// The app and its companions prove themselves to each other: a program that takes a companion's
// port gets nothing from the app that the companion would take, and the app acts on no answer of
// its; a companion follows the secret the app makes anew; the app restarts its own stale companion.

#include "base/config/companion_proof.h"
#include "base/config/companion_secret.h"
#include "base/config/endpoints.h"
#include "caller_guard.h"
#include "companion_secret_file.h"
#include "engines/repositories/local_server_paths.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/manager_client.h"
#include "fake_clock.h"
#include "loopback_port.h"
#include "raw_http_client.h"
#include "run_task.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>

#include <mutex>
#include <regex>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// A program of someone else's on the companion's port: it takes every connection on 127.0.0.1 and
// [::1], keeps what each sends and answers as a companion would, with an "ok".
class PortSquatter {
public:
    explicit PortSquatter(int port) : port_(port) {
        listen(AF_INET);
        listen(AF_INET6);
        thread_ = std::thread([this] { run(); });
    }
    ~PortSquatter() {
        stop_ = true;
        thread_.join();
        for (const int fd : listeners_) {
            ::close(fd);
        }
    }
    PortSquatter(const PortSquatter &) = delete;
    PortSquatter &operator=(const PortSquatter &) = delete;

    // What each connection sent, in order; a connection that sent nothing counts too.
    std::vector<std::string> received() const {
        const std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void listen(int family) {
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        int bound = -1;
        if (family == AF_INET) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<std::uint16_t>(port_));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        } else {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(static_cast<std::uint16_t>(port_));
            address.sin6_addr = in6addr_loopback;
            bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        }
        if (bound != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            if (family == AF_INET) {
                throw std::runtime_error("the squatter can't take 127.0.0.1");
            }
            return; // no [::1] on this machine
        }
        listeners_.push_back(fd);
    }

    void run() {
        while (!stop_) {
            std::vector<pollfd> waits;
            for (const int fd : listeners_) {
                waits.push_back({fd, POLLIN, 0});
            }
            if (::poll(waits.data(), waits.size(), 50) <= 0) {
                continue;
            }
            for (const pollfd &wait : waits) {
                if ((wait.revents & POLLIN) != 0) {
                    serve(::accept(wait.fd, nullptr, nullptr));
                }
            }
        }
    }

    void serve(int fd) {
        if (fd < 0) {
            return;
        }
        timeval limit{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string request;
        std::array<char, 4096> buffer{};
        for (;;) {
            const std::size_t head = request.find("\r\n\r\n");
            if (head != std::string::npos) {
                const std::size_t length = request.find("Content-Length: ");
                const std::size_t body = length == std::string::npos ? 0 : std::stoul(request.substr(length + 16));
                if (request.size() >= head + 4 + body) {
                    break;
                }
            }
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer.data(), static_cast<std::size_t>(got));
        }
        // Kept before the answer: a caller that has its answer may look at once.
        const bool sent = !request.empty();
        {
            const std::lock_guard lock(mutex_);
            received_.push_back(std::move(request));
        }
        if (sent) {
            test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 15\r\n"
                              "Connection: close\r\n\r\n{\"status\":\"ok\"}");
        }
        ::close(fd);
    }

    int port_;
    std::vector<int> listeners_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> received_;
};

// A companion started for real with the user's secret file; `--port 0` unless told.
class Companion {
public:
    Companion(const QString &program, const QString &secretFile, QStringList extra = {}) {
        process_.start(program, QStringList{u"--port"_s, u"0"_s, u"--secret-file"_s, secretFile} + extra);
        if (!process_.waitForStarted() || !test::spinUntil([this] { return process_.canReadLine(); }, milliseconds(10000))) {
            throw std::runtime_error("the companion did not start: " + process_.readAllStandardError().toStdString());
        }
        const QString first = QString::fromUtf8(process_.readLine()).trimmed();
        if (!first.startsWith(u"listening on "_s)) {
            throw std::runtime_error("unexpected first line: " + first.toStdString());
        }
        port_ = first.mid(13).toInt();
    }
    ~Companion() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    int port() const { return port_; }
    QProcess &process() { return process_; }
    QString baseUrl() const { return u"http://localhost:%1"_s.arg(port_); }

private:
    QProcess process_;
    int port_ = 0;
};

QString userName() {
    const passwd *entry = ::getpwuid(::geteuid());
    return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

QString errorOf(QCoro::Task<HttpResponse> call) {
    try {
        test::runTask(std::move(call));
    } catch (const CompanionHttpError &error) {
        return error.message();
    }
    return u"<no error>"_s;
}

// What `do shell script` would run for an AppleScript statement the app builds: its texts, numbers,
// parentheses, `&` and `quoted form of`, the subset the app's curl statements use.
class ShellOfStatement {
public:
    explicit ShellOfStatement(const QString &statement) : text_(statement.trimmed()) {}

    QString command() {
        expect(u"do shell script "_s);
        return expression();
    }

private:
    void skipSpaces() {
        while (at_ < text_.size() && text_[at_] == u' ') {
            ++at_;
        }
    }
    bool take(const QString &word) {
        skipSpaces();
        if (text_.mid(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }
    void expect(const QString &word) {
        if (!take(word)) {
            throw std::runtime_error("expected " + word.toStdString() + " at " + text_.mid(at_).toStdString());
        }
    }
    QString expression() {
        QString value = term();
        while (take(u"&"_s)) {
            value += term();
        }
        return value;
    }
    QString term() {
        if (take(u"quoted form of "_s)) {
            return u"'"_s + term().replace(u"'"_s, u"'\\''"_s) + u"'"_s;
        }
        if (take(u"("_s)) {
            const QString value = expression();
            expect(u")"_s);
            return value;
        }
        if (take(u"\""_s)) {
            QString value;
            while (at_ < text_.size() && text_[at_] != u'"') {
                if (text_[at_] == u'\\') {
                    ++at_;
                }
                value += text_[at_++];
            }
            expect(u"\""_s);
            return value;
        }
        skipSpaces();
        const qsizetype start = at_;
        while (at_ < text_.size() && text_[at_].isDigit()) {
            ++at_;
        }
        if (at_ == start) {
            throw std::runtime_error("unexpected " + text_.mid(at_).toStdString());
        }
        return text_.mid(start, at_ - start);
    }

    QString text_;
    qsizetype at_ = 0;
};

int runShell(const QString &command) {
    QProcess shell;
    shell.start(u"sh"_s, {u"-c"_s, command});
    shell.waitForFinished(20000);
    return shell.exitCode();
}

// Sends `request` as it was received, to the companion on `port`, and gives its status. Only its
// connection is asked to close after the answer, so that the answer's end shows at once.
int replay(std::string request, int port) {
    static const std::regex connection("\r\nConnection: [^\r]*", std::regex::icase);
    request = std::regex_replace(request, connection, "");
    request.insert(request.find("\r\n"), "\r\nConnection: close");
    return test::statusOf(test::rawExchange(port, request));
}

class CompanionTrust : public ::testing::Test {
protected:
    test::CompanionSecretFile user;
    int port = companions::freeLoopbackPort();
    QString squattedUrl = u"http://localhost:%1"_s.arg(port);
};

TEST_F(CompanionTrust, AProgramOnTheCompanionsPortGetsNothingTheCompanionTakesAndIsNamed) {
    // The other program took the port first; the same user's last companion there ended without
    // clearing up, so its token (of a run that is over) is still beside the secret.
    QProcess earlierRun;
    earlierRun.start(u"true"_s, {});
    ASSERT_TRUE(earlierRun.waitForStarted());
    const qint64 endedPid = earlierRun.processId();
    ASSERT_TRUE(earlierRun.waitForFinished());
    const std::string tokenFile = companionTokenFile(user.path().toStdString(), port);
    PortSquatter squatter(port);
    const CompanionAddress address = user.address(squattedUrl);
    const QString expected = anotherProgramText(port, userName(), true);

    for (const bool staleToken : {false, true}) {
        SCOPED_TRACE(staleToken ? "a stale token" : "no token");
        if (staleToken) {
            writeCompanionToken(tokenFile);
            QFile file(QString::fromStdString(tokenFile));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            file.close();
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text.left(text.indexOf("X-Kavrin-Pid: ")) + "X-Kavrin-Pid: " +
                       QByteArray::number(endedPid) + "\n");
        }
        // The app's client: it acts on nothing, and says who holds the port.
        LocalServerRepository app(address, systemClock());
        EXPECT_EQ(errorOf(app.post(u"/click_at"_s, nlohmann::json{{"x", 1}, {"y", 2}})), expected);
        ManagerClient manager(address, systemClock());
        try {
            test::runTask(manager.update());
            ADD_FAILURE() << "the manager's update counted as done";
        } catch (const CompanionHttpError &error) {
            EXPECT_EQ(error.message(), expected);
        }
        // The scripts' curl, as the app builds its command.
        const CompanionAddress scriptAddress(u"http://127.0.0.1:%1"_s.arg(port), {}, user.path());
        const QString command = ShellOfStatement(clickAtStatement(scriptAddress, u"5"_s, u"6"_s)).command();
        ASSERT_TRUE(command.contains(u"companion-%1.token"_s.arg(port))) << command.toStdString();
        const int curlExit = runShell(command);
        EXPECT_EQ(curlExit != 0, !staleToken) << "curl sends nothing without a token file";
    }
    const std::vector<std::string> received = squatter.received();
    ASSERT_FALSE(received.empty());
    for (const std::string &request : received) {
        EXPECT_EQ(request.find(user.secret()), std::string::npos) << "the secret went to another program";
    }

    // The user's companions, started afterwards on another port, take none of it.
    for (const QString &program : {QStringLiteral(KAVRIN_LOCALSERVER_PATH), QStringLiteral(KAVRIN_MANAGER_PATH)}) {
        SCOPED_TRACE(program.toStdString());
        const QTemporaryDir recordings;
        const QStringList extra = program.endsWith(u"ZeltaManager"_s)
                                      ? QStringList{u"--zelta-dir"_s, recordings.filePath(u"zelta"_s), u"--applications"_s,
                                                    recordings.filePath(u"apps"_s)}
                                      : QStringList{u"--record-input"_s, recordings.filePath(u"input.jsonl"_s)};
        Companion companion(program, user.path(), extra);
        std::size_t replayed = 0;
        for (const std::string &request : received) {
            if (!request.empty()) {
                EXPECT_EQ(replay(request, companion.port()), 401) << request;
                ++replayed;
            }
        }
        EXPECT_GE(replayed, 3u) << "the stale token's requests: the client's, the manager client's and curl's";
        EXPECT_EQ(QFileInfo(recordings.filePath(u"input.jsonl"_s)).size(), 0) << "nothing was clicked";
    }
}

TEST_F(CompanionTrust, ACompanionDoesNotServeWhenAnotherProgramHoldsThePortOnEitherAddress) {
    PortSquatter squatter(port);
    QProcess companion;
    companion.start(QStringLiteral(KAVRIN_LOCALSERVER_PATH), {u"--port"_s, QString::number(port), u"--secret-file"_s, user.path()});
    ASSERT_TRUE(companion.waitForFinished(20000));
    EXPECT_EQ(companion.exitCode(), 3);
    EXPECT_TRUE(companion.readAllStandardError().contains("already in use"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(companionTokenFile(user.path().toStdString(), port))));
}

// The app's next start makes the secret anew (the user cleared its data folder): the companions that
// kept running take the app's calls at once.
TEST_F(CompanionTrust, ACompanionFollowsTheSecretTheAppMakesAnew) {
    const QTemporaryDir zelta;
    Companion localServer(QStringLiteral(KAVRIN_LOCALSERVER_PATH), user.path(),
                          {u"--record-input"_s, zelta.filePath(u"input.jsonl"_s)});
    Companion manager(QStringLiteral(KAVRIN_MANAGER_PATH), user.path(),
                      {u"--zelta-dir"_s, zelta.filePath(u"zelta"_s), u"--applications"_s, zelta.filePath(u"apps"_s)});
    const auto calls = [&](const QByteArray &secret) {
        LocalServerRepository toLocalServer(CompanionAddress(localServer.baseUrl(), secret, user.path()), systemClock());
        EXPECT_EQ(test::runTask(toLocalServer.post(u"/click_at"_s, nlohmann::json{{"x", 1}, {"y", 2}})).data["status"], "ok");
        ManagerClient toManager(CompanionAddress(manager.baseUrl(), secret, user.path()), systemClock());
        EXPECT_EQ(test::runTask(toManager.sendModule(u"import"_s)), R"({"module":"import"})");
    };
    calls(QByteArray::fromStdString(user.secret()));

    ASSERT_TRUE(QFile::remove(user.path()));
    const std::string remade = loadCompanionSecret(user.path().toStdString());
    ASSERT_NE(remade, user.secret());
    calls(QByteArray::fromStdString(remade));
    EXPECT_EQ(localServer.process().state(), QProcess::Running);
    EXPECT_EQ(manager.process().state(), QProcess::Running);
}

// A companion that can't prove itself although it wrote the port's token is the user's own, out of
// date: the app ends it and starts it anew, and blames nobody.
TEST_F(CompanionTrust, TheAppRestartsItsOwnCompanionThatCanNoLongerProveItself) {
    const QTemporaryDir recordings;
    Companion localServer(QStringLiteral(KAVRIN_LOCALSERVER_PATH), user.path(),
                          {u"--record-input"_s, recordings.filePath(u"input.jsonl"_s)});
    test::FakeClock clock;
    int restarts = 0;
    // A secret the companion can't come by, as when it kept one the file no longer holds.
    const test::CompanionSecretFile elsewhere;
    CompanionAddress address(localServer.baseUrl(), QByteArray::fromStdString(elsewhere.secret()), user.path());
    address.restart = [&restarts] { ++restarts; };
    LocalServerRepository app(address, clock);
    EXPECT_EQ(errorOf(app.post(u"/click_at"_s, nlohmann::json{{"x", 1}, {"y", 2}})), staleCompanionText(localServer.port()));
    ASSERT_TRUE(localServer.process().waitForFinished(10000));
    EXPECT_EQ(localServer.process().exitStatus(), QProcess::NormalExit) << "ended, and let clear up";
    EXPECT_TRUE(test::spinUntil([&] { return restarts == 1; }, milliseconds(10000)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(companionTokenFile(user.path().toStdString(), localServer.port()))));
}

// The secret file is read again at most once a second for each kind of caller, and a stranger's
// wrong secrets never hold back the app's.
TEST(CallerTrust, ReadsTheSecretAgainAtMostOnceASecond) {
    test::CompanionSecretFile user;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    companions::CallerTrust trust(user.secret(), user.path().toStdString(), [&now] { return now; });
    const auto remake = [&user] {
        QFile::remove(user.path());
        return loadCompanionSecret(user.path().toStdString());
    };
    EXPECT_FALSE(trust.isSecret("stranger"));
    const std::string second = remake();
    trust.followSecretOf(companionSecretId(second));
    EXPECT_TRUE(trust.isSecret(second)) << "the app's reading was not held back by the stranger's";
    const std::string third = remake();
    trust.followSecretOf(companionSecretId(third));
    EXPECT_FALSE(trust.isSecret(third)) << "read again within the second";
    now += companions::CallerTrust::kReadAgainAfter;
    EXPECT_TRUE(trust.isSecret(third));
    EXPECT_FALSE(trust.isSecret(second));
}

} // namespace
} // namespace kavrin
