#pragma once

#include <QCoroTask>

namespace kavrin {

// Keeps the app and its companion programs at the newest published version.
class AppUpdater {
public:
    virtual ~AppUpdater() = default;
    // Runs the update loop; completes only when the loop stops for the run.
    virtual QCoro::Task<> init() = 0;
    virtual QCoro::Task<> checkForUpdates() = 0;
};

} // namespace kavrin
