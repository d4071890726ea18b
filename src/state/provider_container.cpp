#include "state/provider_container.h"

#include "base/async/errors.h"

namespace kavrin {

ProviderContainer::ProviderContainer(std::shared_ptr<Preferences> preferences) : preferences_(std::move(preferences)) {
}

void ProviderContainer::beginCreating(const void *provider, const char *name) {
    // A factory that needs its own store, directly or round a circle, would recurse for ever.
    if (!creating_.insert(provider).second) {
        throw StateError(QStringLiteral("The store of %1 needs itself to be made").arg(QLatin1String(name)));
    }
}

void ProviderContainer::overrideInstance(const void *provider, const char *name, std::shared_ptr<void> store) {
    if (instances_.contains(provider)) {
        throw StateError(
            QStringLiteral("%1 was read already; its store can no longer be replaced").arg(QLatin1String(name)));
    }
    instances_.emplace(provider, std::move(store));
}

} // namespace kavrin
