#pragma once

#include "engines/daw/daw_detection.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"
#include "features/import/import_needs.h"
#include "models/import/import_job.h"
#include "models/step_outcome.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

class QWidget;

namespace kavrin {

class DesktopNotifications;
class ProcessRunner;
class ProviderContainer;

inline constexpr char importNotificationTitle[] = "Zelta! is";

// What the Pro Tools import reaches outside the app's stores and notifications, one operation per
// call it makes, so a run can be followed call by call. The app's implementation works on the
// running Pro Tools; tests record the calls.
class ProToolsImportSteps {
public:
    virtual ~ProToolsImportSteps() = default;

    // False when Pro Tools isn't set to English (the check has then warned the user).
    virtual QCoro::Task<bool> ensureProToolsEnglish() = 0;
    virtual QCoro::Task<ProToolsSessionInfo> getProToolsSessionInfo() = 0;
    // pgrep's standard output.
    virtual QCoro::Task<QString> pgrepProTools() = 0;
    virtual QCoro::Task<> focusZelta() = 0;

    virtual QCoro::Task<bool> hasProToolsWindowOpen(QString titleFragment) = 0;
    virtual QCoro::Task<> closeProToolsWindow(QString titleFragment) = 0;
    virtual QCoro::Task<> setEditView() = 0;
    virtual QCoro::Task<> setMixView() = 0;
    virtual QCoro::Task<> closeScrollToView() = 0;
    virtual QCoro::Task<> openColorPalette() = 0;

    // Memory location 999 goes through a PTSL channel of the run's own, opened before the first
    // of these and closed when the run ends.
    virtual void openMemoryLocationChannel() = 0;
    virtual QCoro::Task<> createMemoryLocation() = 0;
    virtual QCoro::Task<> selectMemoryLocation() = 0;
    virtual QCoro::Task<> clearMemoryLocation() = 0;
    virtual void closeMemoryLocationChannel() = 0;

    // The import engine over `job`, on the app-wide Pro Tools connection; it tells `told` the
    // renames as it makes them.
    virtual QCoro::Task<ImportReport> createCommandBatch(const ImportJob &job, ImportReportSink told) = 0;
    virtual QCoro::Task<> setTrackHeight(int steps) = 0;
    virtual QCoro::Task<> wait(std::chrono::milliseconds duration) = 0;
    virtual QCoro::Task<> setRoutesNew() = 0;
    virtual QCoro::Task<> tracksToWindow() = 0;
    virtual QCoro::Task<StepOutcome> stripSilence(StripSilenceSettings settings) = 0;
    virtual QCoro::Task<> closeStripSilence() = 0;
    virtual QCoro::Task<> closeAllProtoolsRoutingFolders() = 0;

    // The calling page is still shown.
    virtual bool pageShown() const = 0;
    virtual QCoro::Task<> showImportFailedDialog(std::vector<ImportFailure> failures) = 0;
};

// One import of the track list into the open Pro Tools session: language check, session refresh,
// windows arranged and their state saved in memory location 999, the engine, routing, strip
// silence, folders closed, track height, the windows and 999 put back, then the failures reported.
// A failure of the preparation, the window and memory-location blocks, the engine (it becomes a
// failure), the recall or the deletion of 999 is logged and the run goes on; any other failure
// ends the run and reaches the caller. A Stop after the engine or the routing ends it early. Once
// 999 was made, every way out (a Stop, a failure) still puts the windows back and recalls and
// deletes 999, so no marker stays in the user's session. Returns what each step came to; a failure
// after the start is an ImportStepsFailure that carries them. The engine imports `job` and tells
// `report` the names Pro Tools gave as it goes, so they are in the list before the routing, which
// addresses the tracks by them.
QCoro::Task<ImportStepOutcomes> runProToolsImport(std::shared_ptr<ProToolsImportSteps> steps, ProviderContainer &providers,
                                                  DesktopNotifications &notifications, ImportJob job,
                                                  ImportReportSink report);

// The steps as the app takes them: the run's DAW services, the app-wide Pro Tools connection, and
// `anchor` (held weakly) for the dialogs.
std::shared_ptr<ProToolsImportSteps> proToolsImportSteps(QWidget *anchor, ImportNeeds needs);

// The Pro Tools import driver: runProToolsImport over the app's steps.
QCoro::Task<ImportStepOutcomes> sessionDialogImport(QWidget *anchor, ImportNeeds needs, ImportJob job,
                                                    ImportReportSink report);

// Cancels a leftover "Scroll To Track" dialog in Pro Tools; the routing's dismissal, bounded at
// 8 s, its outcome ignored.
QCoro::Task<> closeScrollToView(ProcessRunner &processes);

// A strip-silence value as Pro Tools takes it: cut toward zero (-90.7 gives -90), kept within the
// range of int; a value that is no number gives 0.
int stripValue(double value);

} // namespace kavrin
