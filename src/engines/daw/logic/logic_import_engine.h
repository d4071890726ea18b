#pragma once

#include "base/async/cancellation.h"
#include "base/async/errors.h"
#include "engines/daw/logic/logic_driver.h"
#include "models/import/import_job.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class ProviderContainer;

// Shows the "Can't control Logic Pro" dialog with `message` over the app's current view and
// completes once it has closed; `openSettings` is what its "Open Settings" button runs. Completes
// at once when there is no view to show it over.
using ShowCantControlLogic =
    std::function<QCoro::Task<>(QString message, std::function<QCoro::Task<>()> openSettings)>;

inline constexpr auto kCantControlLogicTitle = "Can't control Logic Pro";
inline constexpr auto kLogicAutomationSettingsUrl =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation";
// How long the probe waits for osascript; the script itself is left to run on.
inline constexpr std::chrono::seconds kLogicProbeLimit{12};

// An import into a Logic Pro the app may not control; the text is the probe's message.
class LogicNotControllableError : public Failure {
public:
    using Failure::Failure;
};

// The strip-silence query of the local server's Logic endpoints: threshold_param cut to a whole
// number towards zero, the other three as decimal numbers.
QList<std::pair<QString, QString>> logicStripSilenceQuery(double threshold, double minimum, double preAttack,
                                                         double postRelease);

// Imports the dropped files into Logic Pro through the local server, which drives Logic's user
// interface: one request per class, route and source folder. Made by create(): its runs wait on
// scripts and requests that may outlive the caller's frame.
class LogicImportEngine : public std::enable_shared_from_this<LogicImportEngine> {
    struct Made {
        explicit Made() = default;
    };

public:
    // `showCantControl` may be empty (no screens in this run): the import then fails without a dialog.
    static std::shared_ptr<LogicImportEngine> create(LogicServices services, ShowCantControlLogic showCantControl);
    LogicImportEngine(Made, LogicServices services, ShowCantControlLogic showCantControl);

    // The whole import of `job`; `stop` is the user's Stop. Reports the names the tracks were given
    // (repeated names numbered), and tells them to `told` (when given) before the first request. Fails with LogicNotControllableError (after the dialog closed) when
    // Logic can't be controlled, and with the local server's error when a request fails, once the
    // tidy-up request was sent.
    QCoro::Task<ImportReport> addTrackInBatchLogic(const ImportJob &job, CancellationToken stop,
                                                   ImportReportSink told = {});

    // Numbers every repeated name ("Kick" x3 beside "Kick 1" → Kick 2, Kick 3, Kick 4), skipping
    // names already taken; names that occur once stay. Returns the renames it made.
    static std::vector<ImportRename> makeInstrumentNamesUnique(std::vector<ImportJobTrack> &tracks);

    // True when Logic can be controlled; otherwise shows the dialog and answers false once it closed.
    QCoro::Task<bool> ensureLogicAutomationReady();
    // Nothing when Logic can be controlled, else the message for the user.
    QCoro::Task<std::optional<QString>> _probeLogicAutomation();
    QCoro::Task<> _openAutomationSettings();

    // Strip silence on each track, with the job's Logic values.
    QCoro::Task<> stripSilenceLogicPro(ImportOptions options);
    // Strip silence on the selected tracks, with the Logic values of the track store.
    QCoro::Task<> stripSilenceSelectedTracksLogicPro(ProviderContainer &providers);

private:
    // The probe's message, after the dialog showing it has closed; nothing when Logic can be controlled.
    QCoro::Task<std::optional<QString>> blockerShown();
    QCoro::Task<> postStripSilence(QString path, QList<std::pair<QString, QString>> query);

    LogicServices services_;
    LogicScriptRunner runner_;
    ShowCantControlLogic showCantControl_;
};

} // namespace kavrin
