/*
 * Starts the companion programs of the installed version and hands the server's first output to a
 * sink. The order is fixed: read the version, open the manager app, check the server program,
 * start it, collect, report. The version read races a child process against a clock limit through
 * a shared LimitedRun. The output goes into shared ServerReports, which the process's handlers
 * keep alive after the start has returned.
 */
#include "engines/services/local_server_start.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/async/process_runner.h"
#include "base/paths/companion_folders.h"
#include "base/utils/log.h"
#include "engines/services/backend_inserts.h"
#include "platform/manager_app.h"
#include "platform/program_trust.h"

#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include <QCoroSignal>

#include <memory>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// One output stream of the server: decoded as it arrives while the report is open, with at most
// `cap` bytes kept; afterwards read and dropped so the server never blocks on a full pipe.
class StreamReport {
public:
    explicit StreamReport(std::size_t cap) : cap_(cap) {}

    // Keeps the earliest bytes: with a cap of 10 and 8 already kept, a chunk of 5 adds its first
    // 2. The cap counts bytes before decoding, not characters.
    void take(const QByteArray &bytes) {
        if (closed_ || kept_ >= cap_) {
            return;
        }
        const QByteArray part = bytes.left(static_cast<qsizetype>(cap_ - kept_));
        kept_ += static_cast<std::size_t>(part.size());
        // The decoder remembers an incomplete sequence, so a UTF-8 character split between two
        // chunks still decodes whole.
        text_ += decoder_.decode(part);
    }

    QString close() {
        closed_ = true;
        return text_;
    }

private:
    std::size_t cap_;
    std::size_t kept_ = 0;
    bool closed_ = false;
    QStringDecoder decoder_{QStringDecoder::Utf8};
    QString text_;
};

struct ServerReports {
    explicit ServerReports(std::size_t cap) : out(cap), err(cap) {}
    StreamReport out;
    StreamReport err;
};

// A child run raced against a limit on the injected clock; whichever ends first decides, and the
// other finishes on its own later without harm.
class LimitedRun : public QObject {
    Q_OBJECT
public:
    bool isOver() const { return over_; }
    // Only the first call counts. over_ is set before the signal goes out, so a call made from a
    // slot finds the run already over.
    void finish() {
        if (!over_) {
            over_ = true;
            emit ended();
        }
    }

    // The outcome fields must be set before finish(), because the waiter reads them once it
    // resumes.
    std::optional<ProcessResult> result;
    std::optional<QString> error;
    // The runner went with its owner: the reader ends called off, not with an empty version.
    std::exception_ptr cancelled;
    bool timedOut = false;

signals:
    void ended();

private:
    bool over_ = false;
};

// Holds the run by shared pointer, so a child that answers after readBundleVersion has returned
// still has a valid object to check. Exceptions are stored in the run, not thrown, as nobody
// awaits this task.
QCoro::Task<> runInto(std::shared_ptr<LimitedRun> run, ProcessRunner &processes, ProcessRequest request) {
    try {
        auto result = co_await processes.run(std::move(request));
        if (!run->isOver()) {
            run->result = std::move(result);
        }
    } catch (...) {
        // Once the limit has decided, a late error is dropped, just as a late result is above.
        if (!run->isOver()) {
            if (isCancellation(std::current_exception())) {
                run->cancelled = std::current_exception();
            } else {
                run->error = errorText(std::current_exception());
            }
        }
    }
    run->finish();
}

QProcessEnvironment serverEnvironment() {
    // Starts from the app's own environment, since a process environment set on a QProcess
    // replaces the inherited one entirely.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"NUMBA_DISABLE_CACHING"_s, u"1"_s);
    environment.insert(u"NUMBA_CACHE_DIR"_s, u"/tmp"_s);
    return environment;
}

} // namespace

LocalServerLogSink sendLogsToBackend(SupabaseClient &supabase) {
    return [&supabase](QString serverLog, QString serverError) -> QCoro::Task<> {
        co_await sendLocalServerLogsToSupa(std::move(serverLog), std::move(serverError), supabase);
    };
}

std::optional<QString> bundleInfoPlist(const QString &executablePath) {
    const QString marker = u"/Contents/MacOS/"_s;
    // The last marker wins, so an app nested in another bundle gets its own plist:
    // /A.app/Contents/MacOS/B.app/Contents/MacOS/b gives
    // /A.app/Contents/MacOS/B.app/Contents/Info.plist.
    const qsizetype at = executablePath.lastIndexOf(marker);
    if (at < 0) {
        return std::nullopt;
    }
    return executablePath.left(at) + u"/Contents/Info.plist"_s;
}

QCoro::Task<QString> readBundleVersion(ProcessRunner &processes, Clock &clock, const QString &executablePath) {
    const auto plist = bundleInfoPlist(executablePath);
    if (!plist) {
        logDebug(u"The app does not run from a bundle: "_s + executablePath);
        co_return QString();
    }
    logDebug(*plist);
    // The runner kills a hung child at the limit so none pile up; the clock bounds the wait itself,
    // so the caller goes on even when the runner never answers.
    auto run = std::make_shared<LimitedRun>();
    startDetached(runInto(run, processes,
                          ProcessRequest{u"defaults"_s, {u"read"_s, *plist, u"CFBundleShortVersionString"_s}, {},
                                         kBundleVersionLimit, LimitKind::Kill}));
    // Called off with the run's end, or with this frame.
    std::optional<TimeLimit> limit;
    if (!run->isOver()) {
        limit.emplace(clock, kBundleVersionLimit, [run] {
            if (!run->isOver()) {
                // Set before finish(), so the waiter can tell a passed limit from an answer.
                run->timedOut = true;
            }
            run->finish();
        });
    }
    // Checked first because ended() is emitted once: waiting for it after the run is over would
    // never resume.
    if (!run->isOver()) {
        co_await qCoro(run.get(), &LimitedRun::ended);
    }
    if (run->cancelled) {
        std::rethrow_exception(run->cancelled);
    }
    if (run->timedOut) {
        logDebug(u"defaults did not answer within "_s + QString::number(kBundleVersionLimit.count()) + u" ms"_s,
                 LogLevel::error);
        co_return QString();
    }
    if (run->error) {
        logDebug(*run->error, LogLevel::error);
        co_return QString();
    }
    // Neither result nor error means the runner reached its own kill limit before the clock's
    // limit fired.
    if (!run->result) {
        co_return QString();
    }
    logDebug(u"result2 "_s + run->result->stdOut);
    // The output ends with a newline, which would otherwise become part of the folder name. Output
    // from a failed run is ignored.
    co_return run->result->exitCode == 0 ? run->result->stdOut.trimmed() : QString();
}

QCoro::Task<> initLocalServer(LocalServerStart start) {
    if (start.startedByRun) {
        logDebug(u"This run started the manager app and the local server; the app uses them as they are"_s);
        co_return;
    }
    const QString version = co_await readBundleVersion(start.processes, start.clock, start.executablePath);
    // The version becomes part of the path the programs are started from, so its form is checked
    // before it is used.
    if (!isVersionFolderName(version)) {
        logDebug(u"The app's version could not be read; the manager app and the local server are not started"_s,
                 LogLevel::error);
        co_return;
    }
    const QString folder = companionFolder(start.home, version);

    // Opened before the server program is checked, so a refused server doesn't keep the manager
    // app closed.
    co_await openManagerApp(start.processes, folder + u"/ZeltaManager.app"_s, start.managerPort);

    const QString server = folder + u"/main"_s;
    if (const auto reason = untrustedProgramReason(server)) {
        logDebug(u"Not starting "_s + server + u": "_s + *reason, LogLevel::error);
        co_return;
    }

    // Never deleted while the server runs: the server outlives the app, and deleting its QProcess
    // would end it.
    auto *process = new QProcess();
    process->setProcessEnvironment(serverEnvironment());
    process->setStandardInputFile(QProcess::nullDevice());
    auto reports = std::make_shared<ServerReports>(start.reportCap);
    // Both readers are connected before start() so no early output is missed. They stay connected
    // after the report closes and keep emptying the pipes.
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, reports] { reports->out.take(process->readAllStandardOutput()); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process, reports] { reports->err.take(process->readAllStandardError()); });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);

    QStringList arguments;
    if (start.localServerPort) {
        arguments << u"--port"_s << QString::number(*start.localServerPort);
    }
    process->start(server, arguments, QIODevice::ReadOnly);
    // The process object deletes itself when the server ends, which can happen during the waits
    // below; this pointer then turns null.
    const QPointer<QProcess> running(process);
    co_await waitUntilStarted(process, server);

    co_await start.clock.delay(start.collectFor);
    // Picks up output that no handler has read yet. If the server is already gone, the report
    // holds what the handlers took.
    if (!running.isNull()) {
        reports->out.take(running->readAllStandardOutput());
        reports->err.take(running->readAllStandardError());
    }
    // From here on take() drops its input, so a server that runs for long doesn't make the report
    // grow.
    const QString serverLog = reports->out.close();
    const QString serverError = reports->err.close();
    if (start.sendLogs) {
        co_await start.sendLogs(serverLog, serverError);
    }
}

} // namespace kavrin

#include "local_server_start.moc"
