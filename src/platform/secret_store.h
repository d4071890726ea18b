#pragma once

#include "base/async/errors.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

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

// The platform's store while it works; once it fails (no secret service, its bus can't be
// reached, access refused) the rest of the run keeps secrets in memory, as the sign-in does, and
// the log says so once. No caller then sees the store's own error text.
class RunFallbackSecretStore final : public SecretStore {
public:
    explicit RunFallbackSecretStore(SecretStore &platform) : platform_(platform) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // False once the platform's store failed.
    bool platformUsable() const { return platformUsable_; }

private:
    void noteFailure(const std::exception &error);

    SecretStore &platform_;
    MemorySecretStore memory_;
    bool platformUsable_ = true;
};

} // namespace kavrin
