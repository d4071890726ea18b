/*
 * Builds the shared driver and gives its timed steps one wait, which keeps the driver alive during
 * the delay and then throws CancelledError if close() has been called.
 */
#include "engines/daw/logic/logic_driver.h"

namespace kavrin {

std::shared_ptr<LogicDriver> LogicDriver::create(LogicServices services) {
    return std::make_shared<LogicDriver>(Made{}, std::move(services));
}

LogicDriver::LogicDriver(Made, LogicServices services)
    : services_(std::move(services)), runner_(services_.processes, services_.processName) {}

QCoro::Task<> LogicDriver::wait(std::chrono::milliseconds duration) {
    const auto self = shared_from_this();
    co_await services_.clock.delay(duration);
    closed_.token().throwIfCancellationRequested("Logic Pro's automations were closed.");
}

} // namespace kavrin
