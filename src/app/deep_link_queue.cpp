#include "app/deep_link_queue.h"

#include "app/deep_link_handler.h"
#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "ui/shell/error_presenter.h"

#include <deque>

namespace kavrin {

using namespace Qt::StringLiterals;

struct DeepLinkQueue::State {
    Handle handle;
    std::weak_ptr<ErrorPresenter> presenter;
    std::deque<QString> waiting;
    bool running = false;
    bool closed = false;
};

DeepLinkQueue::DeepLinkQueue(Handle handle, IsBusy isBusy, std::weak_ptr<ErrorPresenter> presenter)
    : isBusy_(std::move(isBusy)),
      state_(std::make_shared<State>(State{std::move(handle), std::move(presenter), {}, false, false})) {}

DeepLinkQueue::~DeepLinkQueue() {
    state_->closed = true;
    state_->waiting.clear();
}

void DeepLinkQueue::push(const QString &link) {
    try {
        parseDeepLink(link);
    } catch (const Failure &refused) {
        // Anyone may hand the app a text; a bad one is no fault of the app's.
        logDebug(u"Refused a link: "_s + refused.message(), LogLevel::error);
        return;
    }
    // Judged now: a link kept until the long work ends would run into whatever the user did next.
    if (isBusy_ && isBusy_()) {
        logDebug(u"Dropped a link: the app is busy"_s);
        return;
    }
    if (state_->waiting.size() >= maxWaiting) {
        logDebug(u"Dropped a link: %1 links are already waiting"_s.arg(maxWaiting), LogLevel::error);
        return;
    }
    state_->waiting.push_back(link);
    if (!state_->running) {
        startDetached(drain(state_));
    }
}

QCoro::Task<> DeepLinkQueue::drain(std::shared_ptr<State> state) {
    state->running = true;
    while (!state->closed && !state->waiting.empty()) {
        QString link = std::move(state->waiting.front());
        state->waiting.pop_front();
        try {
            co_await state->handle(std::move(link));
        } catch (...) {
            if (isCancellation(std::current_exception())) {
                // The app is going: no further link runs into it.
                state->running = false;
                throw;
            }
            reportShownFailure(std::current_exception(), state->presenter);
        }
    }
    state->running = false;
}

} // namespace kavrin
