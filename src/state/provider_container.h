#pragma once

#include "models/change_notifier.h"
#include "state/preferences.h"

#include <QString>

#include <functional>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace kavrin {

class ProviderContainer;

// Names one shared object and says how to make it. Providers are constants at namespace scope; a
// container keeps at most one object per provider, made on the first read and kept for the run.
// A plain Provider gives a service (a client, a repository); a StoreProvider gives state to watch.
template <typename T>
class Provider {
public:
    using Store = T;
    using Factory = std::function<std::shared_ptr<T>(ProviderContainer &)>;

    Provider(const char *name, Factory factory) : name_(name), factory_(std::move(factory)) {}
    Provider(const Provider &) = delete;
    Provider &operator=(const Provider &) = delete;

    const char *name() const { return name_; }
    std::shared_ptr<T> make(ProviderContainer &container) const { return factory_(container); }

private:
    const char *name_;
    Factory factory_;
};

template <typename T>
class StoreProvider : public Provider<T> {
    static_assert(std::is_base_of_v<ChangeNotifier, T>, "a store notifies its watchers");

public:
    using Provider<T>::Provider;
};

// One plain value (an integer, a flag) behind its controller: setting the controller's value
// replaces it and tells the watchers, only when it really changed.
template <typename T>
class ValueProvider : public StoreProvider<ValueNotifier<T>> {
public:
    ValueProvider(const char *name, T initial)
        : StoreProvider<ValueNotifier<T>>(
              name, [initial](ProviderContainer &) { return std::make_shared<ValueNotifier<T>>(initial); }) {}
};

// The app-wide container of shared state. Lives for the run on the UI thread; screens and engines
// get it handed down and read or watch stores through it.
class ProviderContainer {
public:
    explicit ProviderContainer(std::shared_ptr<Preferences> preferences);
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    // The user's settings store, for the stores that keep something there.
    const std::shared_ptr<Preferences> &preferences() const { return preferences_; }

    // The provider's store, made now when this is the first read.
    template <typename T>
    std::shared_ptr<T> read(const Provider<T> &provider) {
        if (auto found = instances_.find(&provider); found != instances_.end()) {
            return std::static_pointer_cast<T>(found->second);
        }
        beginCreating(&provider, provider.name());
        std::shared_ptr<T> made;
        try {
            made = provider.make(*this);
        } catch (...) {
            creating_.erase(&provider);
            throw;
        }
        creating_.erase(&provider);
        instances_.emplace(&provider, made);
        return made;
    }

    // Reads the store and calls `listener` after each of its notifications for as long as
    // `subscriptions` lives (or until it stops listening).
    template <typename T>
    std::shared_ptr<T> watch(const StoreProvider<T> &provider, Subscriptions &subscriptions,
                             std::function<void()> listener) {
        std::shared_ptr<T> store = read(provider);
        subscriptions.listen(store, std::move(listener));
        return store;
    }

    // Puts a given store (a prepared one, a fake) in place of the provider's own. Only before the
    // first read: a store that screens already hold is never swapped under them.
    template <typename T>
    void overrideWith(const Provider<T> &provider, std::shared_ptr<T> store) {
        overrideInstance(&provider, provider.name(), std::move(store));
    }

    template <typename T>
    bool isCreated(const Provider<T> &provider) const {
        return instances_.contains(&provider);
    }

    // Expires as the container goes: work that may outlive the screens checks it after a wait
    // before it reads the stores again.
    std::weak_ptr<const void> lifetime() const { return alive_; }

private:
    void beginCreating(const void *provider, const char *name);
    void overrideInstance(const void *provider, const char *name, std::shared_ptr<void> store);

    std::shared_ptr<Preferences> preferences_;
    std::unordered_map<const void *, std::shared_ptr<void>> instances_;
    std::unordered_set<const void *> creating_;
    std::shared_ptr<const void> alive_ = std::make_shared<char>();
};

} // namespace kavrin
