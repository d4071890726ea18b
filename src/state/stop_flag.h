#pragma once

#include "base/async/cancellation.h"
#include "models/change_notifier.h"

#include <memory>

namespace kavrin {

// The user's Stop as a token: cancelled once the store flag is raised (at once when it already is),
// for as long as this is kept, so an engine's check points read the live flag.
class StopFromFlag {
public:
    explicit StopFromFlag(std::shared_ptr<ValueNotifier<bool>> flag) : flag_(std::move(flag)) {
        if (flag_->value()) {
            source_.cancel();
        }
        subscriptions_.listen(flag_, [this] {
            if (flag_->value()) {
                source_.cancel();
            }
        });
    }
    StopFromFlag(const StopFromFlag &) = delete;
    StopFromFlag &operator=(const StopFromFlag &) = delete;

    CancellationToken token() const { return source_.token(); }

private:
    std::shared_ptr<ValueNotifier<bool>> flag_;
    CancellationSource source_;
    Subscriptions subscriptions_;
};

} // namespace kavrin
