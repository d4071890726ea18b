#pragma once

#include "base/async/errors.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavrin {

// The platform's store for secrets (the Keychain on macOS, the Secret Service on Linux). Values
// kept here never go to the preferences or the log.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Nothing when no value is kept under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that holds nothing succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// The store can't be used at all on this machine (no secret service, access refused); callers
// keep the secret for the run only.
class SecretStoreUnavailable : public Failure {
public:
    using Failure::Failure;
};

// Keeps secrets in memory for the life of the object: tests, and runs without a secret service.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QHash<QString, QString> values_;
};

// A secret the platform's store could not remove. The store has forgotten it all the same where
// it could note that (see RunFallbackSecretStore); `forgotten` says whether it did.
class SecretNotRemoved : public Failure {
public:
    SecretNotRemoved(const QString &reason, bool forgotten);
    // What the user is told: "<done>, but the keychain could not remove <what> (<reason>); ...".
    SecretNotRemoved(const SecretNotRemoved &cause, const QString &done, const QString &what);

    const QString &reason() const { return reason_; }
    bool forgotten() const { return forgotten_; }

private:
    QString reason_;
    bool forgotten_ = false;
};

// The platform's store, call by call: a call it fails (no secret service, its bus did not answer,
// the keychain locked, access refused) falls back to memory for that call only and is logged; the
// next call asks the platform again. A value it could not keep lives in memory for the run. A key
// it could not remove is forgotten: its name (never its value) is noted in `forgottenFile`, and
// the platform's value is never read back; each later read tries the removal again, and a later
// write of the key ends the note. No caller sees the store's failures but a removal's.
class RunFallbackSecretStore final : public SecretStore {
public:
    // Without a file the notes last for the run only.
    explicit RunFallbackSecretStore(SecretStore &platform, QString forgottenFile = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    // Fails with SecretNotRemoved when the platform kept the value; it is forgotten all the same.
    QCoro::Task<> remove(QString key) override;

private:
    void noteFailure(const QString &what, const QString &key, const std::exception &error, const QString &outcome);
    bool isForgotten(const QString &key) const;
    // False when the note could not be written down (the key is forgotten for the run only).
    bool setForgotten(const QString &key, bool forgotten);

    SecretStore &platform_;
    QString forgottenFile_;
    QStringList forgotten_;
    // Values the platform could not keep; they are newer than what it holds.
    MemorySecretStore memory_;
};

} // namespace kavrin
