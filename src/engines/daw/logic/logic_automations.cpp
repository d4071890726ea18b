#include "engines/daw/logic/logic_automations.h"

namespace kavrin {

LogicAutomations::LogicAutomations(LogicServices services) : driver_(LogicDriver::create(std::move(services))) {}

LogicAutomations::~LogicAutomations() { driver_->close(); }

QCoro::Task<std::vector<TrackModel>> LogicAutomations::getSelectedTracks() { return driver_->getSelectedTracks(); }

QCoro::Task<> LogicAutomations::bounceMix(std::shared_ptr<ExportDataModel> exportModel,
                                          std::shared_ptr<PrintModel> print, CancellationToken stop) {
    return driver_->bounceMix(std::move(exportModel), std::move(print), std::move(stop));
}

} // namespace kavrin
