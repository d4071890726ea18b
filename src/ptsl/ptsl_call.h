#pragma once

#include "ptsl/ptsl.grpc.pb.h"

#include <QObject>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace kavrin::ptsl_call {

// Carries work from gRPC's threads to the UI thread. Work posted is always delivered while the
// application runs, so whatever it carries is released on the UI thread; once the mailbox is
// closed (its client is gone) nothing is resumed any more.
class UiMailbox {
public:
    // Made on the UI thread.
    static std::shared_ptr<UiMailbox> create();

    // Any thread.
    void post(std::function<void()> work);
    // UI thread.
    void close() { closed_ = true; }
    bool isClosed() const { return closed_; }
    // What timers waiting for answers hang on.
    QObject *context() const { return receiver_; }

private:
    explicit UiMailbox(QObject *receiver) : receiver_(receiver) {}

    // One receiver for every client, never deleted: a completion may come at any time, even
    // while Qt discards the events of a receiver that goes away.
    QObject *receiver_;
    bool closed_ = false;
};

// One unary call in flight. Shared by the gRPC completion and the coroutine that waits, so that a
// caller who stopped waiting (time-out) leaves the call's buffers alive until gRPC is done.
struct PendingCall {
    // The channel must outlive the call; the completion hands this reference to the UI thread,
    // so a channel whose client is gone is never torn down on one of gRPC's threads.
    std::shared_ptr<grpc::Channel> channel;
    std::shared_ptr<UiMailbox> mailbox;
    grpc::ClientContext context;
    ptsl::Request request;
    ptsl::Response response;
    grpc::Status status;

    // UI thread only.
    bool answered = false;
    std::coroutine_handle<> waiter;
};

// gRPC 1.51 runs the callbacks of every channel on one shared completion queue and tears it down
// when the last channel that used it goes; a channel that starts a call meanwhile can crash
// inside gRPC. Called before a client's first call, this keeps that queue up for good.
void keepCallbackQueueAlive();

// Starts the call; its completion is delivered through the call's mailbox.
void start(ptsl::PTSL::Stub &stub, const std::shared_ptr<PendingCall> &call);

// co_await waitForAnswer(...) resumes on the UI thread with true once the answer is in, or with
// false when the time-out passed first. A late answer then finds nobody waiting and is dropped.
class AnswerAwaiter {
public:
    AnswerAwaiter(std::shared_ptr<PendingCall> call, std::chrono::milliseconds timeout,
                  QObject *timerContext);
    AnswerAwaiter(const AnswerAwaiter &) = delete;
    AnswerAwaiter &operator=(const AnswerAwaiter &) = delete;
    ~AnswerAwaiter();

    bool await_ready() const noexcept { return call_->answered; }
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const noexcept { return call_->answered; }

private:
    std::shared_ptr<PendingCall> call_;
    std::chrono::milliseconds timeout_;
    QObject *timerContext_;
};

inline AnswerAwaiter waitForAnswer(std::shared_ptr<PendingCall> call,
                                   std::chrono::milliseconds timeout, QObject *timerContext) {
    return AnswerAwaiter(std::move(call), timeout, timerContext);
}

} // namespace kavrin::ptsl_call
