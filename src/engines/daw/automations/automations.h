#pragma once

#include "base/async/cancellation.h"
#include "models/daw.h"
#include "models/export/print_job.h"
#include "models/export/track_model.h"

#include <QCoroTask>

#include <memory>
#include <vector>

namespace kavrin {

// What the export side asks of the DAW, whichever DAW it is. The object is the caller's handle on
// the work it starts: destroying it calls that work off, and whoever still waits on it gets
// CancelledError.
class Automations {
public:
    virtual ~Automations() = default;

    // The tracks selected in the DAW, each marked selected.
    virtual QCoro::Task<std::vector<TrackModel>> getSelectedTracks() = 0;

    // Bounces every file of the job and returns the files written. Ends early and quietly when
    // `stop` is requested at a check point (the user's Stop); a failure comes back in the result
    // with a text for the user. Only CancelledError is thrown: the handle went.
    virtual QCoro::Task<PrintResult> bounceMix(const PrintJob &job, CancellationToken stop) = 0;
};

} // namespace kavrin
