#include "platform/secret_store.h"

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

} // namespace kavrin
