/*
 * Passes calls straight on to a LogicDriver created from the given services and closes that driver
 * on destruction; the returned tasks are the driver's own.
 */
#include "engines/daw/logic/logic_automations.h"

namespace kavrin {

LogicAutomations::LogicAutomations(LogicServices services) : driver_(LogicDriver::create(std::move(services))) {}

LogicAutomations::~LogicAutomations() { driver_->close(); }

QCoro::Task<std::vector<TrackModel>> LogicAutomations::getSelectedTracks() { return driver_->getSelectedTracks(); }

QCoro::Task<PrintResult> LogicAutomations::bounceMix(const PrintJob &job, CancellationToken stop) {
    return driver_->bounceMix(job, std::move(stop));
}

} // namespace kavrin
