#pragma once

#include "base/async/task_scope.h"
#include "models/route_output.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class DawView;
class ExportDataModel;
struct AppContext;

// Which shortcut print a hot key asks for, in the current DAW's variant.
struct ShortcutPrintRequest {
    bool proTools = false;
    // Cmd+Alt+V: a print of individual files.
    bool individualFiles = false;
    bool isSetSoloExport = true;
};

// What the Export screen's start-up asks of the screen, where only a widget can act. A part left
// empty does what a screen that went would leave: the reads with no loading notice, no hot keys,
// nothing shown at the end.
struct ExportMainScreen {
    // The DAW view the reads show their loading notice on.
    std::function<std::shared_ptr<DawView>()> dawView;
    // The navigator has let the screen go (it is deleted later): it takes no more work.
    std::function<bool()> isReplaced;
    // Start-up has ended: the hot keys are registered and the model is ready.
    std::function<void()> startedUp;
    // The add-print dialog the screen was opened for, once start-up has ended.
    std::function<QCoro::Task<>()> addPrint;
    // A shortcut print made over the screen.
    std::function<QCoro::Task<>(ShortcutPrintRequest)> shortcutPrint;
};

// The Export screen's start-up without its widgets. `data` is a recalled queued session (none: the
// current export settings), `routes` the outputs recalled with it.
//
// Its start-up reads the preferences, the categories and (for a fresh screen whose export outputs
// are still empty) the DAW's outputs, tracks and favourite prints, then registers the three
// system-wide hot keys of the shortcut prints. The reads fill the stores and finish even when the
// model goes meanwhile; a model that goes before the start-up has ended, or whose screen was
// replaced, registers none, and one that goes later takes its registrations with it.
class ExportMainModel {
public:
    // "Some stored favourite prints or export categories could not be read ..."
    static const QString kEntriesLeftOutText;

    static std::unique_ptr<ExportMainModel> create(AppContext &context, std::shared_ptr<ExportDataModel> data = {},
                                                   bool openCreateCustomPrint = false,
                                                   std::optional<std::vector<RouteOutput>> routes = {},
                                                   ExportMainScreen screen = {});
    ~ExportMainModel();
    ExportMainModel(const ExportMainModel &) = delete;
    ExportMainModel &operator=(const ExportMainModel &) = delete;

    const std::shared_ptr<ExportDataModel> &data() const { return data_; }
    bool openCreateCustomPrint() const { return openCreateCustomPrint_; }
    const std::optional<std::vector<RouteOutput>> &routes() const { return routes_; }

    // Tells the manager the module in front.
    void sendModule();
    // The start-up, owned by the model.
    void startUp();
    // Start-up has ended; the hot keys are registered from then on.
    bool isReady() const { return ready_; }
    // The screen was replaced: its keys go at once, so a successor that starts up meanwhile never
    // finds more than its own three.
    void unregisterHotkeys();

    // How many pieces of the model's work have not ended yet.
    std::weak_ptr<const int> frames() const { return scope_.frames(); }

private:
    ExportMainModel(AppContext &context, std::shared_ptr<ExportDataModel> data, bool openCreateCustomPrint,
                    std::optional<std::vector<RouteOutput>> routes, ExportMainScreen screen);

    QCoro::Task<> setExportDataModel();
    QCoro::Task<> initAll();
    QCoro::Task<> initRemainingSetup();
    // Start-up's end on both paths: the hot keys, the ready flag, the add-print dialog.
    void finishStartUp(int entriesLeftOut);
    bool replaced() const { return screen_.isReplaced && screen_.isReplaced(); }
    void _getPreferences();
    // Replaces the export outputs by the recalled ones when there are any and the list is empty.
    bool takeRecalledRoutes();
    void _addHotkey();
    QCoro::Task<> hotkeyPressed(bool individualFiles, bool isSetSoloExport);

    AppContext &context_;
    std::shared_ptr<ExportDataModel> data_;
    bool openCreateCustomPrint_;
    std::optional<std::vector<RouteOutput>> routes_;
    ExportMainScreen screen_;
    bool ready_ = false;
    QStringList hotkeyIds_;
    // Last, so it is called off first when the model goes.
    TaskScope scope_;
};

} // namespace kavrin
