#include "ptsl/ptsl_call.h"

#include <QMetaObject>
#include <QTimer>

#include <utility>

namespace kavrin::ptsl_call {

namespace {

void resumeWaiter(PendingCall &call) {
    if (call.waiter) {
        std::exchange(call.waiter, {}).resume();
    }
}

} // namespace

std::shared_ptr<UiMailbox> UiMailbox::create() {
    std::shared_ptr<UiMailbox> mailbox(new UiMailbox);
    mailbox->receiver_ = new QObject;
    return mailbox;
}

UiMailbox::~UiMailbox() { close(); }

void UiMailbox::post(std::function<void()> work) {
    // Holding the lock keeps close() from retiring the receiver between the check and the post.
    std::lock_guard lock(mutex_);
    if (receiver_ != nullptr) {
        QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
    }
}

void UiMailbox::close() {
    std::lock_guard lock(mutex_);
    if (receiver_ != nullptr) {
        // Later: close() may run inside work the receiver is delivering. Queued work still
        // pending is dropped with it.
        receiver_->deleteLater();
        receiver_ = nullptr;
    }
}

void start(ptsl::PTSL::Stub &stub, const std::shared_ptr<PendingCall> &call,
           const std::shared_ptr<UiMailbox> &mailbox) {
    stub.async()->SendGrpcRequest(
        &call->context, &call->request, &call->response,
        [call, mailbox](grpc::Status status) {
            call->status = std::move(status);
            mailbox->post([call] {
                call->answered = true;
                resumeWaiter(*call);
            });
        });
}

AnswerAwaiter::AnswerAwaiter(std::shared_ptr<PendingCall> call, std::chrono::milliseconds timeout,
                             QObject *timerContext)
    : call_(std::move(call)), timeout_(timeout), timerContext_(timerContext) {}

AnswerAwaiter::~AnswerAwaiter() {
    // The waiting coroutine is being destroyed: nothing may resume it any more.
    if (call_ && call_->waiter) {
        call_->waiter = {};
    }
}

void AnswerAwaiter::await_suspend(std::coroutine_handle<> handle) {
    call_->waiter = handle;
    std::weak_ptr<PendingCall> weak = call_;
    QTimer::singleShot(timeout_, timerContext_, [weak] {
        if (auto call = weak.lock()) {
            resumeWaiter(*call);
        }
    });
}

} // namespace kavrin::ptsl_call
