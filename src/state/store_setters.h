#pragma once

#include "models/change_notifier.h"

#include <utility>

namespace kavrin {

// The two kinds of setter every store uses. A plain setter stores and notifies even when nothing
// changed (a watcher may rely on the rebuild); an on-change setter stays silent for an equal value.
template <typename Field, typename Value>
void setAndNotify(ChangeNotifier &store, Field &field, Value &&value) {
    field = std::forward<Value>(value);
    store.notifyListeners();
}

template <typename Field, typename Value>
void setOnChange(ChangeNotifier &store, Field &field, Value &&value) {
    if (field == value) {
        return;
    }
    field = std::forward<Value>(value);
    store.notifyListeners();
}

} // namespace kavrin
