#pragma once

#include "base/async/clock.h"

#include <QCoroTask>
#include <QProcess>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace kavrin {

struct ProcessResult {
    int exitCode = 0;
    QString stdOut;
    QString stdErr;

    bool operator==(const ProcessResult &) const = default;
};

// What happens when a run outlives its limit.
enum class LimitKind {
    // The child is asked to stop (SIGTERM), so it can clean up; one still running
    // kProcessStopGrace later is killed (SIGKILL). Its streams are drained and the run yields no result.
    Kill,
    // Only the caller stops waiting: the run fails with a TimeoutError while the child runs on.
    StopWaiting,
};

struct ProcessRequest {
    QString program;   // a name found on PATH, or an absolute path
    QStringList args;  // passed as they are; no shell ever sees them
    QMap<QString, QString> extraEnv;
    std::optional<std::chrono::milliseconds> limit;
    LimitKind limitKind = LimitKind::StopWaiting;
};

// How long a child asked to stop at its Kill limit has to end before it is killed.
inline constexpr std::chrono::milliseconds kProcessStopGrace{3000};

// Runs child processes for the UI thread without blocking it. Output is read as it arrives, so a
// child that writes a lot never stalls on a full pipe; both streams must be valid UTF-8.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // The result; nothing when a Kill limit passed. Fails when the program can't be started, when
    // its output isn't UTF-8, and with TimeoutError when a StopWaiting limit passed.
    virtual QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) = 0;
};

class QtProcessRunner final : public ProcessRunner {
public:
    // Limits run on `clock`. `base` is the environment every child starts from; a request's extraEnv
    // goes on top.
    explicit QtProcessRunner(Clock &clock, QProcessEnvironment base = QProcessEnvironment::systemEnvironment());
    QtProcessRunner(const QtProcessRunner &) = delete;
    QtProcessRunner &operator=(const QtProcessRunner &) = delete;
    // A run still waiting ends with CancelledError and its child is killed: the run must not
    // outlive the runner (or the clock) it reads.
    ~QtProcessRunner() override { gone_.cancel(); }

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override;

private:
    QProcessEnvironment base_;
    Clock &clock_;
    CancellationSource gone_;
};

// Waits until a started QProcess is running; fails with the start-failure text when it isn't.
// (QCoro's waitForStarted hears only `started`, so a failed exec would hold it for 30 s.)
QCoro::Task<> waitUntilStarted(QProcess *process, const QString &program);

// The texts of the runner's own failures, shared by the real runner and its fakes.
QString processTimeoutText(const QString &program, std::chrono::milliseconds limit);
QString processStartFailureText(const QString &program, const QString &reason);
QString invalidUtf8Text(const QString &program, const QString &stream);

// Looks `program` up on the PATH of `environment`; an absolute or relative path is kept as it is.
// Empty when nothing executable is found.
QString findProgram(const QString &program, const QProcessEnvironment &environment);

} // namespace kavrin
