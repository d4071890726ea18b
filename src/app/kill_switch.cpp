/*
 * Finds the processes on the local server's port, kills those whose executable is an installed
 * local server, then starts the server again. The steps run one after another, and a Failure while
 * listing or killing is logged without ending the run, so the restart is reached even when nothing
 * was stopped.
 */
#include "app/kill_switch.h"

#include "base/async/errors.h"
#include "base/paths/companion_folders.h"
#include "base/utils/log.h"

#include <QDir>
#include <QFileInfo>

namespace kavrin {

using namespace Qt::StringLiterals;

bool isInstalledLocalServer(const QString &home, const QString &executable) {
    if (executable.isEmpty()) {
        return false;
    }
    const QFileInfo info(QDir::cleanPath(executable));
    if (info.fileName() != u"main"_s) {
        return false;
    }
    const QString versionFolder = info.path();
    const QString version = QFileInfo(versionFolder).fileName();
    // The version is read from the path and the expected folder rebuilt from it, so a "main" lying
    // anywhere else is refused even when its folder is named like a version.
    return isVersionFolderName(version) &&
           QDir::cleanPath(versionFolder) == QDir::cleanPath(companionFolder(home, version));
}

QCoro::Task<> killSwith(KillSwitch killSwitch) {
    const QString port = QString::number(killSwitch.port);
    QList<qint64> pids;
    try {
        // Without a state filter lsof also lists processes merely connected to the port, such as
        // clients, which is one reason each executable is checked before the kill.
        const auto listing = co_await killSwitch.processes.run(
            ProcessRequest{u"lsof"_s, {u"-ti"_s, u":"_s + port}, {}, std::nullopt, LimitKind::StopWaiting});
        if (listing) {
            for (const QString &word : listing->stdOut.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                bool ok = false;
                const qint64 pid = word.trimmed().toLongLong(&ok);
                // Zero and negative numbers must not get through: kill takes them as process
                // groups, not as single processes.
                if (ok && pid > 0) {
                    pids << pid;
                }
            }
        }
    } catch (const Failure &error) {
        logDebug(u"Could not list the processes on port "_s + port + u": "_s + error.message());
    }

    int stopped = 0;
    for (const qint64 pid : pids) {
        const QString executable = co_await killSwitch.executableOf(pid);
        if (!isInstalledLocalServer(killSwitch.home, executable)) {
            logDebug(u"Leaving process "_s + QString::number(pid) + u" on port "_s + port + u" alone: "_s +
                     (executable.isEmpty() ? u"its program can't be told"_s : executable) +
                     u" is not the local server"_s);
            continue;
        }
        try {
            co_await killSwitch.processes.run(ProcessRequest{
                u"kill"_s, {u"-9"_s, QString::number(pid)}, {}, std::nullopt, LimitKind::StopWaiting});
            ++stopped;
        } catch (const Failure &error) {
            logDebug(u"Could not stop process "_s + QString::number(pid) + u": "_s + error.message());
        }
    }
    printLine(stopped > 0 ? u"Server shut down successfully"_s
                          : u"No processes found listening on port "_s + port);
    co_await killSwitch.restartLocalServer();
}

} // namespace kavrin
