#pragma once

#include "base/async/clock.h"
#include "base/async/one_shot.h"
#include "ptsl/ptsl.grpc.pb.h"

#include <QCoroTask>
#include <QObject>

#include <chrono>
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

    // UI thread only: true once the answer is in, false once the limit passed first, or the
    // failure that called the wait off. The first of them counts.
    OneShot<bool> outcome;

    PendingCall();
    ~PendingCall();
    PendingCall(const PendingCall &) = delete;
    PendingCall &operator=(const PendingCall &) = delete;
};

// Calls started and not yet released by gRPC and the UI thread, across all clients; lets a test
// wait until a late answer has come and gone.
int callsInFlight();

// gRPC 1.51 runs the callbacks of every channel on one shared completion queue and tears it down
// when the last channel that used it goes; a channel that starts a call meanwhile can crash
// inside gRPC. Called before a client's first call, this keeps that queue up for good.
void keepCallbackQueueAlive();

// Starts the call; its completion is delivered through the call's mailbox.
void start(ptsl::PTSL::Stub &stub, const std::shared_ptr<PendingCall> &call);

// Resumes on the UI thread with true once the answer is in, or with false once `limit` has passed
// on `clock` first; a late answer then finds the outcome settled and is dropped. The limit's
// delay runs to its end either way, so `clock` must outlive it.
QCoro::Task<bool> waitForAnswer(OneShot<bool> outcome, std::chrono::milliseconds limit,
                                Clock &clock);

} // namespace kavrin::ptsl_call
