#pragma once

#include "base/async/clock.h"

#include <QCoroTask>
#include <QNetworkReply>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

namespace kavrin {

// A reply its caller owns: deleted later once the caller is done with it, unless its network
// manager deleted it first (as it does with its replies when it goes).
class OwnedReply {
public:
    explicit OwnedReply(QNetworkReply *reply) : reply_(reply) {}
    OwnedReply(const OwnedReply &) = delete;
    OwnedReply &operator=(const OwnedReply &) = delete;
    ~OwnedReply() {
        if (reply_) {
            reply_->deleteLater();
        }
    }

    QNetworkReply *get() const { return reply_.data(); }
    QNetworkReply *operator->() const { return reply_.data(); }
    QNetworkReply &operator*() const { return *reply_; }

private:
    QPointer<QNetworkReply> reply_;
};

// Waits until `reply` has finished. Ends with CancelledError when the reply is deleted first: its
// network manager went with its owner, and a wait left parked for good would never free its frame.
QCoro::Task<> replyFinished(QNetworkReply *reply);

// Aborts `reply` once `owner` is cancelled, while the registration is kept. The abort is queued, so
// it never runs inside the owner's end.
[[nodiscard]] CancellationRegistration abortReplyWhenGone(QNetworkReply &reply, const CancellationToken &owner);

// Aborts `reply` once `bound` has passed on `clock`, if it is still running then and `stillDue`
// (when given) still holds. The abort is queued, so it never runs inside one of the reply's own
// signals. The returned flag turns true when the bound ended the reply, which tells a time-out
// apart from any other abort. The limit belongs to `owner` (what armed it): once the owner goes it
// ends without touching the clock again.
std::shared_ptr<const bool> abortReplyAfter(Clock &clock, std::chrono::milliseconds bound, QNetworkReply &reply,
                                            std::function<bool()> stillDue = {}, const CancellationToken &owner = {});

} // namespace kavrin
