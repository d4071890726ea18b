#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kavrin {

// A model that tells its listeners, synchronously and in the order they were added, that it
// changed. Listeners are plain callbacks identified by the id addListener returns. Models with
// listeners have identity, so they are neither copied nor moved.
class ChangeNotifier {
public:
    using ListenerId = quint64;

    ChangeNotifier() = default;
    ChangeNotifier(const ChangeNotifier &) = delete;
    ChangeNotifier &operator=(const ChangeNotifier &) = delete;
    virtual ~ChangeNotifier() = default;

    ListenerId addListener(std::function<void()> listener);
    // An id that is not registered (any more) is ignored.
    void removeListener(ListenerId id);
    int listenerCount() const { return int(listeners_.size()); }

    // Calls the listeners registered when the call starts; one removed meanwhile is skipped.
    // A listener's exception stops the round and reaches the caller.
    void notifyListeners();

private:
    std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
    ListenerId nextId_ = 1;
};

// One value that notifies only when it really changes.
template <typename T>
class ValueNotifier : public ChangeNotifier {
public:
    explicit ValueNotifier(T value) : value_(std::move(value)) {}

    const T &value() const { return value_; }
    void setValue(T value) {
        if (value == value_) {
            return;
        }
        value_ = std::move(value);
        notifyListeners();
    }

private:
    T value_;
};

// The registrations one model holds on the notifiers it re-notifies for (a data model on its
// prints, a category list on its categories). Sources are held weakly, so a source that dies first
// is simply gone; every registration still held is removed when this object is destroyed.
class Subscriptions {
public:
    Subscriptions() = default;
    Subscriptions(const Subscriptions &) = delete;
    Subscriptions &operator=(const Subscriptions &) = delete;
    ~Subscriptions() { clear(); }

    void listen(const std::shared_ptr<ChangeNotifier> &source, std::function<void()> listener);
    // Removes the first registration on this source, if any.
    void stopListening(const ChangeNotifier *source);
    void clear();

private:
    struct Entry {
        std::weak_ptr<ChangeNotifier> source;
        const ChangeNotifier *raw;
        ChangeNotifier::ListenerId id;
    };
    std::vector<Entry> entries_;
};

} // namespace kavrin
