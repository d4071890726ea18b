#pragma once

#include "engines/daw/automations/automations.h"
#include "engines/daw/logic/logic_driver.h"

#include <memory>

namespace kavrin {

// Logic Pro behind the Automations interface. A handle on its driver: letting it go closes the
// driver, so work still running ends with CancelledError at its next wait.
class LogicAutomations final : public Automations {
public:
    explicit LogicAutomations(LogicServices services);
    ~LogicAutomations() override;

    QCoro::Task<std::vector<TrackModel>> getSelectedTracks() override;
    QCoro::Task<PrintResult> bounceMix(const PrintJob &job, CancellationToken stop) override;

    const std::shared_ptr<LogicDriver> &driver() const { return driver_; }

private:
    std::shared_ptr<LogicDriver> driver_;
};

} // namespace kavrin
