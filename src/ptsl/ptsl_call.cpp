#include "ptsl/ptsl_call.h"

#include "base/async/detached.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QMetaObject>

#include <atomic>
#include <utility>

namespace kavrin::ptsl_call {

namespace {

std::atomic<int> liveCalls{0};

} // namespace

PendingCall::PendingCall() { ++liveCalls; }

PendingCall::~PendingCall() { --liveCalls; }

int callsInFlight() { return liveCalls.load(); }

std::shared_ptr<UiMailbox> UiMailbox::create() {
    static QObject *const receiver = new QObject;
    return std::shared_ptr<UiMailbox>(new UiMailbox(receiver));
}

void UiMailbox::post(std::function<void()> work) {
    QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
}

void keepCallbackQueueAlive() {
    // Held by a static, so that the process still reaches it at its end: it is kept, not leaked.
    static const void *volatile const kept = [] {
        // One channel that has made a callback call, never released. Its target doesn't exist,
        // so it costs no connection.
        struct Keeper {
            std::shared_ptr<grpc::Channel> channel;
            std::unique_ptr<ptsl::PTSL::Stub> stub;
            grpc::ClientContext context;
            ptsl::Request request;
            ptsl::Response response;
        };
        auto *keeper = new Keeper;
        keeper->channel = grpc::CreateChannel("unix:/nonexistent/kavrin-ptsl-keeper",
                                              grpc::InsecureChannelCredentials());
        keeper->stub = ptsl::PTSL::NewStub(keeper->channel);
        keeper->stub->async()->SendGrpcRequest(&keeper->context, &keeper->request,
                                               &keeper->response, [](const grpc::Status &) {});
        return static_cast<const void *>(keeper);
    }();
    (void)kept;
}

void start(ptsl::PTSL::Stub &stub, const std::shared_ptr<PendingCall> &call) {
    stub.async()->SendGrpcRequest(
        &call->context, &call->request, &call->response, [call](grpc::Status status) {
            call->status = std::move(status);
            call->mailbox->post([call, channel = std::move(call->channel)] {
                // A closed mailbox means the client is gone and has called its waits off.
                if (!call->mailbox->isClosed()) {
                    call->outcome.setValue(true);
                }
            });
        });
}

QCoro::Task<bool> waitForAnswer(OneShot<bool> outcome, std::chrono::milliseconds limit,
                                Clock &clock) {
    // Called off with the answer: nothing waits out the limit of a call that is over.
    const TimeLimit timeLimit(clock, limit, [outcome]() mutable { outcome.setValue(false); });
    co_return co_await outcome.wait();
}

} // namespace kavrin::ptsl_call
