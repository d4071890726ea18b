#include "platform/port_listener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

struct ListeningSocket {
    unsigned uid = 0;
    QString inode;
};

// The listening sockets on `port` that /proc/net/tcp and tcp6 list (none where there is no /proc).
std::vector<ListeningSocket> listeningSockets(int port) {
    constexpr auto kListen = "0A";
    std::vector<ListeningSocket> found;
    for (const QString &table : {u"/proc/net/tcp"_s, u"/proc/net/tcp6"_s}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        file.readLine(); // the titles
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            if (fields.size() < 10 || fields[3] != kListen) {
                continue;
            }
            const QByteArray local = fields[1];
            bool ok = false;
            const int localPort = local.mid(local.lastIndexOf(':') + 1).toInt(&ok, 16);
            const unsigned uid = fields[7].toUInt();
            if (ok && localPort == port) {
                found.push_back({uid, QString::fromLatin1(fields[9])});
            }
        }
    }
    return found;
}

QString userNameOf(unsigned uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd *result = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &result) != 0 || result == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(result->pw_name);
}

bool isThisUsers(long pid) {
    struct stat status {};
    const QByteArray folder = "/proc/" + QByteArray::number(static_cast<qlonglong>(pid));
    if (::stat(folder.constData(), &status) == 0) {
        return status.st_uid == ::geteuid();
    }
    // No /proc: a signal that may be sent goes to a process of this user (the app never runs as root).
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

} // namespace

std::optional<PortListener> loopbackPortListener(int port) {
    const auto sockets = listeningSockets(port);
    if (sockets.empty()) {
        return std::nullopt;
    }
    // A listener of another user is the one to name, whichever address it holds.
    const ListeningSocket *named = &sockets.front();
    for (const ListeningSocket &socket : sockets) {
        if (socket.uid != ::geteuid()) {
            named = &socket;
            break;
        }
    }
    return PortListener{named->uid, userNameOf(named->uid), named->uid == ::geteuid()};
}

bool isOwnListener(long pid, int port) {
    if (pid <= 0 || !isThisUsers(pid)) {
        return false;
    }
    const auto sockets = listeningSockets(port);
    const QString fds = u"/proc/%1/fd"_s.arg(pid);
    if (sockets.empty() || !QFileInfo(fds).isDir()) {
        return !QFileInfo(u"/proc/net/tcp"_s).exists(); // the system doesn't tell
    }
    std::set<QString> inodes;
    for (const ListeningSocket &socket : sockets) {
        if (socket.uid != ::geteuid()) {
            return false; // another user holds one of the addresses
        }
        inodes.insert(u"socket:["_s + socket.inode + u"]"_s);
    }
    std::size_t held = 0;
    for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        std::array<char, 64> target{};
        const QByteArray link = QFile::encodeName(fds + u"/"_s + fd);
        const ssize_t length = ::readlink(link.constData(), target.data(), target.size() - 1);
        held += length > 0 && inodes.contains(QString::fromLatin1(target.data(), length)) ? 1 : 0;
    }
    return held == inodes.size();
}

bool endOwnProcess(long pid) { return pid > 0 && isThisUsers(pid) && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0; }

bool processRuns(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

} // namespace kavrin
