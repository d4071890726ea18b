/*
 * Keeps callbacks in the order they were added and runs them inside the notifying call, while
 * Subscriptions remembers registrations so that a holder can drop them together. Ids come from a
 * counter that only goes up, so an old id can't remove a newer listener.
 */
#include "models/change_notifier.h"

#include <algorithm>

namespace kavrin {

ChangeNotifier::ListenerId ChangeNotifier::addListener(std::function<void()> listener) {
    const ListenerId id = nextId_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
    const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                                 [id](const auto &entry) { return entry.first == id; });
    if (it != listeners_.end()) {
        listeners_.erase(it);
    }
}

void ChangeNotifier::notifyListeners() {
    // A listener may add or remove listeners (or drop the last owner of a source it listens to),
    // so the round works on ids and copies of the callbacks.
    const auto round = listeners_;
    for (const auto &[id, listener] : round) {
        // This looks in the live list, not the copy: if the first listener removes the second, the
        // second is still in round but isn't called. The notifier must outlive the round, because
        // listeners_ is read again after a callback returns.
        const bool stillRegistered = std::any_of(listeners_.begin(), listeners_.end(),
                                                 [id = id](const auto &entry) { return entry.first == id; });
        if (stillRegistered) {
            listener();
        }
    }
}

void Subscriptions::listen(const std::shared_ptr<ChangeNotifier> &source, std::function<void()> listener) {
    if (!source) {
        return;
    }
    // Entries of dead sources are dropped here, so they don't pile up in a long-lived holder.
    std::erase_if(entries_, [](const Entry &entry) { return entry.source.expired(); });
    entries_.push_back({source, source.get(), source->addListener(std::move(listener))});
}

void Subscriptions::stopListening(const ChangeNotifier *source) {
    // A new object can get the address of a dead one, so a matching address counts only while its
    // source is alive.
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [source](const Entry &entry) { return entry.raw == source && !entry.source.expired(); });
    if (it == entries_.end()) {
        return;
    }
    if (const auto alive = it->source.lock()) {
        alive->removeListener(it->id);
    }
    entries_.erase(it);
}

void Subscriptions::clear() {
    for (const Entry &entry : entries_) {
        if (const auto alive = entry.source.lock()) {
            alive->removeListener(entry.id);
        }
    }
    entries_.clear();
}

} // namespace kavrin
