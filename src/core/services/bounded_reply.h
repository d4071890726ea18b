#pragma once

#include "core/async/clock.h"

#include <chrono>
#include <functional>
#include <memory>

class QNetworkReply;

namespace kavrin {

// Aborts `reply` once `bound` has passed on `clock`, if it is still running then and `stillDue`
// (when given) still holds. The abort is queued, so it never runs inside one of the reply's own
// signals. The returned flag turns true when the bound ended the reply, which tells a time-out
// apart from any other abort.
std::shared_ptr<const bool> abortReplyAfter(Clock &clock, std::chrono::milliseconds bound, QNetworkReply &reply,
                                            std::function<bool()> stillDue = {});

} // namespace kavrin
