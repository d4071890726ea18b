/*
 * Checks the executable inside the bundle, then launches it in the platform's way. Each failure
 * handled here ends as a log line and an empty result, so a caller learns of success only through
 * a process id, which the macOS branch never has.
 */
#include "platform/manager_app.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "platform/program_trust.h"

#include <QProcess>

namespace kavrin {

using namespace Qt::StringLiterals;

QString managerExecutable(const QString &bundle) { return bundle + u"/Contents/MacOS/ZeltaManager"_s; }

QCoro::Task<std::optional<qint64>> openManagerApp(ProcessRunner &processes, const QString &bundle,
                                                  std::optional<int> port) {
    const QString program = managerExecutable(bundle);
    // Checked on macOS too, although `open` is given the bundle and not this path.
    if (const auto reason = untrustedProgramReason(program)) {
        logDebug(u"Not opening "_s + program + u": "_s + *reason, LogLevel::error);
        co_return std::nullopt;
    }
#ifdef Q_OS_MACOS
    try {
        QStringList args{bundle};
        if (port) {
            // `open` passes on what follows --args to the app, so port 8080 gives `open <bundle>
            // --args --port 8080`.
            args << u"--args"_s << u"--port"_s << QString::number(*port);
        }
        co_await processes.run(ProcessRequest{u"open"_s, args, {}, std::nullopt, LimitKind::StopWaiting});
    } catch (const Failure &error) {
        logDebug(u"Could not open "_s + bundle + u": "_s + error.message());
    }
#else
    (void)processes;
    QStringList args;
    if (port) {
        args << u"--port"_s << QString::number(*port);
    }
    qint64 pid = 0;
    if (QProcess::startDetached(program, args, QString(), &pid)) {
        logDebug(u"Started "_s + program + u" (pid "_s + QString::number(pid) + u")"_s);
        co_return pid;
    }
    logDebug(u"Could not start "_s + program, LogLevel::error);
#endif
    // Reached on macOS whether or not `open` worked, and elsewhere when the start failed.
    co_return std::nullopt;
}

} // namespace kavrin
