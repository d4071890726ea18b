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
        wanted_ = true;
        if (queued_) {
            return;
        }
        queued_ = true;
        QMetaObject::invokeMethod(
            owner_,
            [this] {
                queued_ = false;
                if (std::exchange(wanted_, false)) {
                    action_();
                }
            },
            Qt::QueuedConnection);
    }

    // The action ran by other means since it was asked for (a timer's pass, say): the turn's
    // call does nothing, unless it is asked for again.
    void settle() { wanted_ = false; }

private:
    QObject *owner_;
    std::function<void()> action_;
    bool queued_ = false;
    bool wanted_ = false;
};

} // namespace kavrin
