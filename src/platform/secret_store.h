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

} // namespace kavrin
