#pragma once

#include "ptsl/ptsl.grpc.pb.h"

#include <QObject>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>

namespace kavrin::ptsl_call {

// Carries work from gRPC's threads to the thread that made it (the UI thread). Once closed, work
// posted later is dropped, so a completion that outlives its client touches nothing.
class UiMailbox {
public:
    // Made on the thread that is to run the posted work.
    static std::shared_ptr<UiMailbox> create();
    ~UiMailbox();

    // Any thread.
    void post(std::function<void()> work);
    // The owning thread: drops everything posted from now on.
    void close();
    // The object that timers waiting on this mailbox hang on; null once closed.
    QObject *context() const { return receiver_; }

private:
    UiMailbox() = default;

    std::mutex mutex_;
    QObject *receiver_ = nullptr;
};

// One unary call in flight. Shared by the gRPC completion and the coroutine that waits, so that a
// caller who stopped waiting (time-out) leaves the call's buffers alive until gRPC is done.
struct PendingCall {
    grpc::ClientContext context;
    ptsl::Request request;
    ptsl::Response response;
    grpc::Status status;

    // UI thread only.
    bool answered = false;
    std::coroutine_handle<> waiter;
};

// Starts the call; its completion is delivered through the mailbox.
void start(ptsl::PTSL::Stub &stub, const std::shared_ptr<PendingCall> &call,
           const std::shared_ptr<UiMailbox> &mailbox);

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
