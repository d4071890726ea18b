#pragma once

#include "platform/secret_store.h"

namespace kavrin {

// Secrets in the platform's keychain through QtKeychain, under one service name. It never falls
// back to a plain-text file: without a keychain every call fails with SecretStoreUnavailable.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
};

} // namespace kavrin
