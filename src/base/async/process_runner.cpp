/*
 * Runs a child process as a coroutine and returns its exit code with its decoded output. The
 * program is looked up on the PATH the child will get, started with its input closed, and waited
 * for under an optional limit while signal handlers collect both streams. A limit that passes
 * either leaves the child running or stops it, first politely and then by force. If the runner
 * goes meanwhile, the child is killed and the cancellation is passed on. Each way out has to
 * arrange the deletion of the QProcess, which has no parent.
 */
#include "base/async/process_runner.h"

#include "base/async/errors.h"
#include "base/async/signal_wait.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include <memory>

namespace kavrin {

namespace {

constexpr const char *kRunnerGoneText = "The process runner went.";

// The child's output, collected as it arrives. It lives as long as the QProcess, which a run that
// stopped waiting leaves behind until the child ends.
struct Collected {
    QByteArray out;
    QByteArray err;
};

// Strict: one malformed byte gives nullopt for the whole stream. Being stateless, the decoder also
// counts a sequence cut off at the end as an error, such as E2 82 without its third byte.
// hasError() is meaningful only after the conversion to QString, which does the decoding.
std::optional<QString> decodeUtf8(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

void drainInto(QProcess *process, Collected &collected) {
    collected.out += process->readAllStandardOutput();
    collected.err += process->readAllStandardError();
}

// Lets a child that outlived the caller's wait run to its end; its output is read and dropped so
// that it never blocks on a full pipe, and the QProcess goes away once the child has ended.
void abandon(QProcess *process, const QList<QMetaObject::Connection> &collectors) {
    for (const auto &connection : collectors) {
        QObject::disconnect(connection);
    }
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process] { process->readAllStandardOutput(); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process] { process->readAllStandardError(); });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    // A child that never started emits no finished signal, so this frees the QProcess in that
    // case. After a crash both handlers may ask for the deletion, which is harmless.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
        if (e == QProcess::Crashed || e == QProcess::FailedToStart) {
            process->deleteLater();
        }
    });
}

} // namespace

QCoro::Task<> waitUntilStarted(QProcess *process, const QString &program) {
    // The state is read before each wait, since a process that has already left Starting might
    // send no further change.
    while (process->state() == QProcess::Starting) {
        co_await qCoro(process, &QProcess::stateChanged);
    }
    // A child that started and has already ended is NotRunning too, so the error is what tells the
    // two apart. After the throw the process is due for deletion and the caller must not use it.
    if (process->state() == QProcess::NotRunning && process->error() == QProcess::FailedToStart) {
        const QString reason = process->errorString();
        process->deleteLater();
        throw Failure(processStartFailureText(program, reason));
    }
}

QString processTimeoutText(const QString &program, std::chrono::milliseconds limit) {
    const double seconds = static_cast<double>(limit.count()) / 1000.0;
    // 1500 ms reads as "1.5s" and 2000 ms as "2s". The program goes in last, so a percent sign in
    // its name isn't taken for a placeholder.
    return QStringLiteral("Timed out after %1s waiting for %2").arg(seconds).arg(program);
}

QString processStartFailureText(const QString &program, const QString &reason) {
    return QStringLiteral("Failed to start %1: %2").arg(program, reason);
}

QString invalidUtf8Text(const QString &program, const QString &stream) {
    return QStringLiteral("The %1 of %2 is not valid UTF-8").arg(stream, program);
}

QString findProgram(const QString &program, const QProcessEnvironment &environment) {
    // A path is returned unchecked; if it doesn't exist, the failure shows only when the process
    // is started.
    if (program.contains(QLatin1Char('/'))) {
        return program;
    }
    const QStringList dirs = environment.value(QStringLiteral("PATH")).split(
        QDir::listSeparator(), Qt::SkipEmptyParts);
    // The first match in PATH order wins. Empty entries were skipped, so "/a::/b" searches /a and
    // /b and not the current directory.
    for (const QString &dir : dirs) {
        const QFileInfo candidate(QDir(dir).filePath(program));
        if (candidate.isFile() && candidate.isExecutable()) {
            return candidate.absoluteFilePath();
        }
    }
    return {};
}

QtProcessRunner::QtProcessRunner(Clock &clock, QProcessEnvironment base) : base_(std::move(base)), clock_(clock) {}

QCoro::Task<std::optional<ProcessResult>> QtProcessRunner::run(ProcessRequest request) {
    QProcessEnvironment environment = base_;
    // The request's variables replace base ones of the same name, and a PATH among them also
    // changes where the program is looked up.
    for (auto it = request.extraEnv.cbegin(); it != request.extraEnv.cend(); ++it) {
        environment.insert(it.key(), it.value());
    }
    const QString path = findProgram(request.program, environment);
    if (path.isEmpty()) {
        throw Failure(processStartFailureText(request.program, QStringLiteral("not found on PATH")));
    }

    // Owned by hand: a run that stops waiting must leave the child, and so its QProcess, alive.
    auto *process = new QProcess();
    auto collected = std::make_shared<Collected>();
    process->setProcessEnvironment(environment);
    process->setInputChannelMode(QProcess::ManagedInputChannel);
    const QList<QMetaObject::Connection> collectors{
        QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                         [process, collected] { collected->out += process->readAllStandardOutput(); }),
        QObject::connect(process, &QProcess::readyReadStandardError, process,
                         [process, collected] { collected->err += process->readAllStandardError(); }),
    };

    process->start(path, request.args, QIODevice::ReadWrite);
    // A child that reads its standard input gets end of file instead of waiting for input that
    // never comes.
    process->closeWriteChannel();
    // Nothing of the runner is read past a wait once it went: only this token, which the frame owns.
    const CancellationToken runnerGone = gone_.token();
    co_await waitUntilStarted(process, request.program);

    bool timedOut = false;
    // A short-lived child may have ended by now; its finished signal would be past, and a wait for
    // it would not be answered.
    if (process->state() != QProcess::NotRunning) {
        try {
            // The runner may have gone while the child was starting, so the token is asked before
            // clock_ is read.
            runnerGone.throwIfCancellationRequested(kRunnerGoneText);
            timedOut = !co_await waitForSignal(process, &QProcess::finished, clock_, request.limit, runnerGone);
        } catch (const CancelledError &) {
            // Comes before the kill, so that the handler deleting the QProcess is connected when
            // the child's end is reported.
            abandon(process, collectors);
            process->kill();
            throw;
        }
    }

    // Here the child keeps running and the caller gets a TimeoutError; the other kind of limit
    // stops the child and returns nullopt.
    if (timedOut && request.limitKind == LimitKind::StopWaiting) {
        abandon(process, collectors);
        throw TimeoutError(processTimeoutText(request.program, *request.limit));
    }
    if (timedOut) {
        process->terminate();
        bool ended = process->state() == QProcess::NotRunning;
        if (!ended) {
            try {
                ended = co_await waitForSignal(process, &QProcess::finished, clock_, kProcessStopGrace, runnerGone);
            } catch (const CancelledError &) {
                abandon(process, collectors);
                process->kill();
                throw;
            }
        }
        if (!ended) {
            process->kill();
            // Checked again after the kill, because waiting for finished on a process that has
            // already ended would hang.
            if (process->state() != QProcess::NotRunning) {
                co_await qCoro(process, &QProcess::finished);
            }
        }
        drainInto(process, *collected);
        process->deleteLater();
        co_return std::nullopt;
    }

    // Picks up bytes the handlers haven't read yet; they are appended, so the output keeps its
    // order.
    drainInto(process, *collected);
    // A child that exits with 3 gives 3; one that crashed or was killed by a signal has no
    // meaningful exit code and gives -1.
    const int exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    process->deleteLater();

    // Output that doesn't decode fails the run even when the exit code was 0.
    const auto out = decodeUtf8(collected->out);
    if (!out) {
        throw Failure(invalidUtf8Text(request.program, QStringLiteral("standard output")));
    }
    const auto err = decodeUtf8(collected->err);
    if (!err) {
        throw Failure(invalidUtf8Text(request.program, QStringLiteral("standard error")));
    }
    co_return ProcessResult{exitCode, *out, *err};
}

} // namespace kavrin
