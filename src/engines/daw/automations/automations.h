#pragma once

#include "base/async/cancellation.h"
#include "models/export/track_model.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace kavrin {

class ExportDataModel;
class PrintModel;

// What the export side asks of the DAW, whichever DAW it is. The object is the caller's handle on
// the work it starts: destroying it calls that work off, and whoever still waits on it gets
// CancelledError.
class Automations {
public:
    virtual ~Automations() = default;

    // The tracks selected in the DAW, each marked selected.
    virtual QCoro::Task<std::vector<TrackModel>> getSelectedTracks() = 0;

    // Bounces every file of the print and records their paths in it. Ends early and quietly when
    // `stop` is requested at a check point (the user's Stop); failures carry a text for the user.
    virtual QCoro::Task<> bounceMix(std::shared_ptr<ExportDataModel> exportModel,
                                    std::shared_ptr<PrintModel> print, CancellationToken stop) = 0;
};

} // namespace kavrin
