#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <utility>

namespace kavrin {

// Runs an action once on the next turn of the event loop however often it was asked for in this
// one, so a burst of store notifications makes one pass; nothing once the owner is gone.
class OncePerTurn {
public:
    OncePerTurn(QObject *owner, std::function<void()> action) : owner_(owner), action_(std::move(action)) {}

    void request() {
        if (queued_) {
            return;
        }
        queued_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                queued_ = false;
                action_();
            },
            Qt::QueuedConnection);
    }

private:
    QObject *owner_;
    std::function<void()> action_;
    bool queued_ = false;
};

} // namespace kavrin
