#pragma once

#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "models/route_output.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class BusReadingOverlay;
class CommandFooter;
class ExportDataModel;
class ExportMainView;
struct AppContext;

// The Export module's root screen. `data` is a recalled queued session (none: the current
// export settings); with openCreateCustomPrint the print dialog opens at start.
//
// Its start-up reads the preferences, the categories and (for a fresh screen whose export outputs
// are still empty) the DAW's outputs, tracks and favourite prints, then registers the three
// system-wide hot keys of the shortcut prints. A screen that goes before its start-up has ended
// registers none; one that goes later takes its own registrations with it.
class ExportMain : public QWidget {
    Q_OBJECT
public:
    // "Some stored favourite prints or export categories could not be read ..."
    static const QString kEntriesLeftOutText;

    explicit ExportMain(AppContext &context, std::shared_ptr<ExportDataModel> data = {},
                        bool openCreateCustomPrint = false,
                        std::optional<std::vector<RouteOutput>> routes = {},
                        QWidget *parent = nullptr);
    ~ExportMain() override;

    const std::shared_ptr<ExportDataModel> &data() const { return data_; }
    bool openCreateCustomPrint() const { return openCreateCustomPrint_; }
    const std::optional<std::vector<RouteOutput>> &routes() const { return routes_; }
    // Start-up has ended (the app bar's ready flag); the hot keys are registered from then on.
    bool isReady() const { return ready_; }
    // Its navigator has let it go (it is deleted later): it takes no more work.
    bool isReplaced() const;

private:
    class Area;

    void initState();
    QCoro::Task<> initManagerModule();
    QCoro::Task<> setExportDataModel();
    QCoro::Task<> initAll();
    QCoro::Task<> initRemainingSetup();
    // Start-up's end on both paths: the hot keys, the ready flag, the add-print dialog.
    void finishStartUp(int entriesLeftOut);
    void _getPreferences();
    // The action alone once the screen has gone.
    static QCoro::Task<> _runWithDawLoadingOverlay(AppContext &context, QPointer<ExportMain> screen,
                                                   std::function<QCoro::Task<>()> action);
    // Replaces the export outputs by the recalled ones when there are any and the list is empty.
    bool takeRecalledRoutes();
    void _addHotkey();
    void unregisterHotkeys();
    void initializeCustoms();

    void buildAppBar();
    void updateBusOverlay();
    void layoutArea();

    AppContext &context_;
    std::shared_ptr<ExportDataModel> data_;
    bool openCreateCustomPrint_;
    std::optional<std::vector<RouteOutput>> routes_;
    bool ready_ = false;
    QStringList hotkeyIds_;

    Subscriptions subscriptions_;
    QPointer<QWidget> appBar_;
    Area *area_ = nullptr;
    ExportMainView *view_ = nullptr;
    CommandFooter *footer_ = nullptr;
    QPointer<BusReadingOverlay> busOverlay_;
    // The screen's start-up and its hot keys' work: it goes with the screen.
    TaskScope scope_;
};

} // namespace kavrin
