#include "ptsl/ptsl_call.h"

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <QMetaObject>
#include <QTimer>

#include <utility>

namespace kavrin::ptsl_call {

namespace {

void resumeWaiter(PendingCall &call) {
    // A closed mailbox means the client is gone, and the waiting coroutine belongs to it.
    if (call.waiter && !call.mailbox->isClosed()) {
        std::exchange(call.waiter, {}).resume();
    }
}

} // namespace

std::shared_ptr<UiMailbox> UiMailbox::create() {
    static QObject *const receiver = new QObject;
    return std::shared_ptr<UiMailbox>(new UiMailbox(receiver));
}

void UiMailbox::post(std::function<void()> work) {
    QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
}

void keepCallbackQueueAlive() {
    static const bool kept = [] {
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
        return true;
    }();
    (void)kept;
}

void start(ptsl::PTSL::Stub &stub, const std::shared_ptr<PendingCall> &call) {
    stub.async()->SendGrpcRequest(
        &call->context, &call->request, &call->response, [call](grpc::Status status) {
            call->status = std::move(status);
            call->mailbox->post([call, channel = std::move(call->channel)] {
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
