#pragma once

#include "models/step_outcome.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace kavrin {

class PrintModel;

// The progress of one print of the session being bounced; `print` is the queued session's own.
struct PrintStates {
    std::shared_ptr<PrintModel> print;
    bool bouncing = false;
    bool done = false;
    bool uploading = false;
    // Why the print failed, once it has.
    QString failure;
    // How its Samply upload went; none when no project was chosen.
    std::optional<StepOutcome> upload;
};

// What the printing page shows of a run; the cards read it on every rebuild.
struct PrintRunView {
    std::vector<PrintStates> printStates;
    bool stopped = false;
    std::optional<int> openingSessionIndex;
    std::set<int> doneSessions;
    std::set<int> failedSessions;
    // Why a session failed as a whole (its opening, the shown-session check, its settings), by
    // position; a print's failure is kept in its print states instead.
    std::map<int, QString> sessionFailures;
    std::set<int> expandedSessions;
    // The print states each finished session ended with, so its rows keep their outcome.
    std::map<int, std::vector<PrintStates>> finishedPrintStates;
};

} // namespace kavrin
