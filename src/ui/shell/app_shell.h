#pragma once

#include "models/route_output.h"
#include "models/change_notifier.h"
#include "state/app_module_controller.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <set>
#include <vector>

class QStackedWidget;

namespace kavrin {

class ExportDataModel;
class Navigator;
class Sidebar;
struct AppContext;

// The signed-in window: the sidebar, and beside it the Import and Export modules, each with a
// navigator of its own that is built the first time its module shows and then kept, pages and
// all, while the other module is in front.
class AppShell : public QWidget {
    Q_OBJECT
public:
    explicit AppShell(AppContext &context, QWidget *parent = nullptr);
    ~AppShell() override;

    // The modules whose navigator has been built.
    const std::set<AppModule> &visited() const { return visited_; }
    Sidebar *sidebar() const { return sidebar_; }
    // Shows child 0 (Import) or child 1 (Export).
    QStackedWidget *moduleStack() const { return modules_; }
    // The module's navigator; null while the module has never been shown.
    Navigator *moduleNavigator(AppModule module) const;

private:
    void rebuild();
    void buildModule(AppModule module);

    AppContext &context_;
    Subscriptions subscriptions_;
    std::set<AppModule> visited_{AppModule::import};
    Sidebar *sidebar_ = nullptr;
    QStackedWidget *modules_ = nullptr;
    QWidget *slots_[2] = {nullptr, nullptr};
    Navigator *navigators_[2] = {nullptr, nullptr};
};

// Switch module without resetting it. Full pages pushed over the shell close; a dialog stays.
void showImportModule(AppContext &context);
void showExportModule(AppContext &context);

// Switch module and start it afresh: everything over the shell closes, dialogs too, and the
// module's navigator holds a new first screen only. A module never shown only switches.
void openImportSession(AppContext &context, bool needImportDialog = false);
void openExportSession(AppContext &context, std::shared_ptr<ExportDataModel> data = {},
                       bool openCreateCustomPrint = false,
                       std::optional<std::vector<RouteOutput>> routes = {});

// The navigator of the module shown now; null while it has not been built.
Navigator *currentModuleNavigator(AppContext &context);

} // namespace kavrin
