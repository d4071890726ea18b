#include "platform/process_executable.h"

#include "base/async/errors.h"

#include <QFileInfo>

namespace kavrin {

using namespace Qt::StringLiterals;

QCoro::Task<QString> processExecutable(ProcessRunner &processes, qint64 pid) {
#ifdef Q_OS_LINUX
    (void)processes;
    // The kernel's own link, which the process can't rewrite the way it can its arguments.
    co_return QFileInfo(u"/proc/"_s + QString::number(pid) + u"/exe"_s).symLinkTarget();
#else
    // macOS: ps reports the full path of the executable as the command.
    try {
        const auto result = co_await processes.run(ProcessRequest{
            u"ps"_s, {u"-p"_s, QString::number(pid), u"-o"_s, u"comm="_s}, {}, std::nullopt, LimitKind::StopWaiting});
        if (result && result->exitCode == 0) {
            co_return result->stdOut.trimmed();
        }
    } catch (const Failure &) {
    }
    co_return QString();
#endif
}

} // namespace kavrin
