#include "platform/secret_store.h"

#include "base/utils/log.h"

namespace kavrin {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
    const auto found = values_.constFind(key);
    if (found == values_.cend()) {
        co_return std::nullopt;
    }
    co_return QString(*found); // co_return would move from a non-const lvalue
}

QCoro::Task<> MemorySecretStore::write(QString key, QString value) {
    values_.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString key) {
    values_.remove(key);
    co_return;
}

void RunFallbackSecretStore::noteFailure(const std::exception &error) {
    if (!platformUsable_) {
        return;
    }
    platformUsable_ = false;
    logDebug(QStringLiteral("No secret store is available (%1): sign-in and the Samply account are kept for this run "
                            "only.")
                 .arg(errorText(error)),
             LogLevel::info);
}

QCoro::Task<std::optional<QString>> RunFallbackSecretStore::read(QString key) {
    if (platformUsable_) {
        try {
            co_return co_await platform_.read(key);
        } catch (const std::exception &error) {
            noteFailure(error);
        }
    }
    co_return co_await memory_.read(std::move(key));
}

QCoro::Task<> RunFallbackSecretStore::write(QString key, QString value) {
    if (platformUsable_) {
        try {
            co_await platform_.write(key, value);
            co_return;
        } catch (const std::exception &error) {
            noteFailure(error);
        }
    }
    co_await memory_.write(std::move(key), std::move(value));
}

QCoro::Task<> RunFallbackSecretStore::remove(QString key) {
    if (platformUsable_) {
        try {
            co_await platform_.remove(key);
            co_return;
        } catch (const std::exception &error) {
            noteFailure(error);
        }
    }
    co_await memory_.remove(std::move(key));
}

} // namespace kavrin
