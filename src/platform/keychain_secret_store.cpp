/*
 * Each operation builds a QtKeychain job for the service name and key, hands it to a shared runner
 * that suspends until the job finishes, then turns the job's error into a result or an exception.
 * A missing entry is an ordinary outcome for reading and removing, not a failure.
 */
#include "platform/keychain_secret_store.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace kavrin {

namespace {

// The coroutine can resume from inside the job's own finished signal, where deleting the sender at
// once would pull it away mid-emission.
struct LaterDelete {
    void operator()(QObject *object) const { object->deleteLater(); }
};
template<typename Job>
using JobPtr = std::unique_ptr<Job, LaterDelete>;

// Runs a job to its end and hands it back for its answer.
template<typename Job>
QCoro::Task<JobPtr<Job>> runJob(JobPtr<Job> job) {
    // Otherwise the job would delete itself after finishing, while the caller still has to read
    // its error and text and JobPtr would delete it again.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(static_cast<QKeychain::Job *>(job.get()), &QKeychain::Job::finished);
    co_return job;
}

// Splits errors by what a caller can do: no backend or refused access becomes
// SecretStoreUnavailable, the rest a plain Failure. The action completes the sentence, so "read
// from" gives "Could not read from the secret store: ...".
[[noreturn]] void fail(const QKeychain::Job &job, const QString &action) {
    const QString text = QStringLiteral("Could not %1 the secret store: %2").arg(action, job.errorString());
    switch (job.error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        throw SecretStoreUnavailable(text);
    default:
        throw Failure(text);
    }
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(service_));
    job->setKey(key);
    // The job moves into the runner and back, so this pointer is null while the coroutine is
    // suspended.
    job = co_await runJob(std::move(job));
    if (job->error() == QKeychain::EntryNotFound) {
        co_return std::nullopt;
    }
    if (job->error() != QKeychain::NoError) {
        fail(*job, QStringLiteral("read from"));
    }
    co_return job->textData();
}

QCoro::Task<> KeychainSecretStore::write(QString key, QString value) {
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(service_));
    job->setKey(key);
    job->setTextData(value);
    job = co_await runJob(std::move(job));
    if (job->error() != QKeychain::NoError) {
        fail(*job, QStringLiteral("write to"));
    }
}

QCoro::Task<> KeychainSecretStore::remove(QString key) {
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(service_));
    job->setKey(key);
    job = co_await runJob(std::move(job));
    // Nothing stored under the key already is the wanted end state, so it counts as success.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
        fail(*job, QStringLiteral("remove from"));
    }
}

} // namespace kavrin
