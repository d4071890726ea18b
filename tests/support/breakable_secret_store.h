#pragma once

#include "platform/secret_store.h"

#include <functional>

namespace kavrin::test {

// A platform secret store that keeps its values until it is made to fail, as a locked keychain
// or a Secret Service that did not answer does: the next `failing` calls (every one while it is
// negative) throw what `failure` throws. Every call is counted.
class BreakableSecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        failIfBroken();
        co_return co_await kept.read(std::move(key));
    }
    QCoro::Task<> write(QString key, QString value) override {
        failIfBroken();
        co_await kept.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override {
        failIfBroken();
        co_await kept.remove(std::move(key));
    }

    std::function<void()> failure = [] { throw Failure("The name org.freedesktop.secrets was not provided"); };
    int failing = 0;
    int calls = 0;
    // What the platform holds, as the next start would read it.
    MemorySecretStore kept;

private:
    void failIfBroken() {
        ++calls;
        if (failing != 0) {
            failing = failing > 0 ? failing - 1 : failing;
            failure();
        }
    }
};

} // namespace kavrin::test
