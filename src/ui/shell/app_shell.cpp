/*
 * Builds the main window's sidebar and module area, and offers the free functions that move
 * between modules from elsewhere. The chosen module lives in appModuleProvider: the functions
 * change it through switchModule, and the shell, which watches it, builds what is missing and
 * brings the right page to the front. The functions never touch the shell itself; they reach its
 * navigators through the keys in AppContext, which are empty until a navigator exists.
 */
#include "ui/shell/app_shell.h"

#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/in_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/sidebar.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace kavrin {

namespace {

// One index serves slots_, navigators_ and the pages of modules_, so all three must keep Import at
// 0 and Export at 1.
int indexOf(AppModule module) {
    return module == AppModule::export_ ? 1 : 0;
}

NavigatorKey &keyOf(AppContext &context, AppModule module) {
    return module == AppModule::export_ ? context.exportNavigatorKey : context.importNavigatorKey;
}

QWidget *makeHome(AppContext &context, bool needImportDialog) {
    return requireScreen(context.screens.home, "home")(context, needImportDialog);
}

// With the defaults this is the plain first screen buildModule uses; openExportSession passes real
// values.
QWidget *makeExportMain(AppContext &context, std::shared_ptr<ExportDataModel> data = {},
                        bool openCreateCustomPrint = false,
                        std::optional<std::vector<RouteOutput>> routes = {}) {
    return requireScreen(context.screens.exportMain, "export main")(context, std::move(data),
                                                                    openCreateCustomPrint, std::move(routes));
}

void switchAndPopRoot(AppContext &context, AppModule module, bool closeDialogs) {
    // The switch comes first, so the chosen module is already set when the pages above the shell
    // close. Without a root navigator only the switch happens.
    switchModule(context.providers, module);
    if (Navigator *root = context.navigatorKey.currentState()) {
        if (closeDialogs) {
            root->popToFirst();
        } else {
            root->popToFirstOrPopup();
        }
    }
}

} // namespace

// The context is kept by reference and used by later rebuilds, so it must outlive the shell.
AppShell::AppShell(AppContext &context, QWidget *parent) : QWidget(parent), context_(context) {
    setObjectName(QStringLiteral("AppShell"));
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, appTheme(this).sidebarBackground);
    setPalette(surface);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(context_, this);
    row->addWidget(sidebar_);

    auto *area = new InShell(this);
    auto *areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    modules_ = new QStackedWidget(area);
    areaLayout->addWidget(modules_);
    // Taken by reference to fill slots_ itself. The order of adding makes the stack index equal
    // indexOf.
    for (QWidget *&slot : slots_) {
        // An empty box until the module's navigator is built into it.
        slot = new QWidget(modules_);
        auto *slotLayout = new QHBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        modules_->addWidget(slot);
    }
    // The stretch of 1 gives the module area the width the sidebar leaves.
    row->addWidget(area, 1);

    // The watch covers later changes; the direct call below sets up the module chosen now.
    // Repeating rebuild() is harmless, since buildModule skips what exists.
    context_.providers.watch(appModuleProvider, subscriptions_, [this] { rebuild(); });
    rebuild();

    // After the first frame, and only while the shell is still there.
    QTimer::singleShot(0, this, [this] {
        if (context_.perpetualCheckProtools) {
            context_.perpetualCheckProtools(this);
        }
    });
}

AppShell::~AppShell() = default;

Navigator *AppShell::moduleNavigator(AppModule module) const {
    return navigators_[indexOf(module)];
}

void AppShell::rebuild() {
    const AppModule module = context_.providers.read(appModuleProvider)->module;
    // visited_ starts with Import, so a shell that opens on Export builds both navigators in its
    // first rebuild. Building comes before setCurrentIndex, so the page brought to the front
    // already has its content.
    visited_.insert(module);
    for (AppModule each : visited_) {
        buildModule(each);
    }
    modules_->setCurrentIndex(indexOf(module));
}

void AppShell::buildModule(AppModule module) {
    const int index = indexOf(module);
    // A built navigator is never replaced here, which is what keeps a module's pages while the
    // other one is in front.
    if (navigators_[index] != nullptr) {
        return;
    }
    // Passing the key lets code that has only the context find this navigator through
    // currentState().
    auto *navigator = new Navigator(&keyOf(context_, module), slots_[index]);
    navigator->setObjectName(module == AppModule::export_ ? QStringLiteral("exportNavigator")
                                                          : QStringLiteral("importNavigator"));
    if (module == AppModule::export_) {
        navigator->push(makeExportMain(context_));
    } else {
        navigator->push(makeHome(context_, false));
    }
    slots_[index]->layout()->addWidget(navigator);
    navigators_[index] = navigator;
}

void showImportModule(AppContext &context) {
    switchAndPopRoot(context, AppModule::import, false);
}

void showExportModule(AppContext &context) {
    switchAndPopRoot(context, AppModule::export_, false);
}

void openImportSession(AppContext &context, bool needImportDialog) {
    // Only a navigator that was there before the switch starts afresh: one the switch builds
    // starts with its plain first screen.
    QPointer<Navigator> navigator = context.importNavigatorKey.currentState();
    switchAndPopRoot(context, AppModule::import, true);
    // The QPointer is tested after the switch because closing pages and rebuilding run in between;
    // had the navigator been deleted there, it would read null. On a null one needImportDialog
    // goes unused.
    if (navigator) {
        navigator->replaceAll(makeHome(context, needImportDialog));
    }
}

void openExportSession(AppContext &context, std::shared_ptr<ExportDataModel> data,
                       bool openCreateCustomPrint, std::optional<std::vector<RouteOutput>> routes) {
    QPointer<Navigator> navigator = context.exportNavigatorKey.currentState();
    switchAndPopRoot(context, AppModule::export_, true);
    // Same rule as for Import: data, openCreateCustomPrint and routes reach a screen only when the
    // Export navigator was there before the switch. They are moved, so this is their last use.
    if (navigator) {
        navigator->replaceAll(makeExportMain(context, std::move(data), openCreateCustomPrint, std::move(routes)));
    }
}

Navigator *currentModuleNavigator(AppContext &context) {
    // Goes through the provider and the key rather than an AppShell, so callers need only the
    // context and must expect null.
    return keyOf(context, context.providers.read(appModuleProvider)->module).currentState();
}

} // namespace kavrin
