/*
 * Lays out a sidebar beside a stack with one page per module, and offers the functions that move
 * between modules. A change in the module store runs rebuild(), which builds a module's navigator
 * on its first visit and then shows its page. A navigator that has been built is kept, so each
 * module holds on to its own screens while the other one is shown. The free functions work from
 * outside the widget: they switch the store first, then unwind the root navigator, and reach a
 * module's navigator through its global key.
 */
#include "shared/shell/app_shell.h"

#include "features/export/export_main.h"
#include "features/home/home.h"
#include "shared/shell/app_context.h"
#include "shared/shell/in_shell.h"
#include "shared/shell/navigator.h"
#include "shared/shell/sidebar.h"
#include "shared/theme/zelta_theme.h"
#include "state/providers.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>

namespace kavrin {

NavigatorKey importNavigatorKey;
NavigatorKey exportNavigatorKey;

namespace {

// The index serves navigators_, slots_ and the pages of modules_ alike, so it must match the order
// in which the constructor adds the slots: import 0, export 1.
int indexOf(AppModule module) {
    return module == AppModule::export_ ? 1 : 0;
}

NavigatorKey &keyOf(AppModule module) {
    return module == AppModule::export_ ? exportNavigatorKey : importNavigatorKey;
}

// closeDialogs picks how far the root navigator unwinds: opening a session uses popToFirst, a
// plain module switch popToFirstOrPopup. Without a root navigator only the store changes.
void switchAndPopRoot(AppContext &ref, AppModule module, bool closeDialogs) {
    switchModule(ref.ref, module);
    if (Navigator *root = navigatorKey.currentState()) {
        if (closeDialogs) {
            root->popToFirst();
        } else {
            root->popToFirstOrPopup();
        }
    }
}

} // namespace

AppShell::AppShell(AppContext &ref, QWidget *parent) : QWidget(parent), ref_(ref) {
    setObjectName(QStringLiteral("AppShell"));
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, appTheme(this).sidebarBackground);
    setPalette(surface);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(ref_, this);
    row->addWidget(sidebar_);

    auto *area = new InShell(this);
    auto *areaLayout = new QHBoxLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    modules_ = new QStackedWidget(area);
    areaLayout->addWidget(modules_);
    for (QWidget *&slot : slots_) {
        // An empty box until the module's navigator is built into it.
        slot = new QWidget(modules_);
        auto *slotLayout = new QHBoxLayout(slot);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        modules_->addWidget(slot);
    }
    row->addWidget(area, 1);

    ref_.ref.watch(appModuleProvider, subscriptions_, [this] { rebuild(); });
    // Builds and shows the starting module without waiting for the store to change.
    rebuild();

    // After the first frame, and only while the shell is still there.
    QTimer::singleShot(0, this, [this] {
        if (ref_.perpetualCheckProtools) {
            ref_.perpetualCheckProtools(this);
        }
    });
}

AppShell::~AppShell() = default;

Navigator *AppShell::moduleNavigator(AppModule module) const {
    return navigators_[indexOf(module)];
}

void AppShell::rebuild() {
    const AppModule module = ref_.ref.read(appModuleProvider)->module;
    visited_.insert(module);
    for (AppModule each : visited_) {
        buildModule(each);
    }
    modules_->setCurrentIndex(indexOf(module));
}

void AppShell::buildModule(AppModule module) {
    const int index = indexOf(module);
    // rebuild() passes each visited module again, so an existing navigator must be left alone or
    // its screens would be lost.
    if (navigators_[index] != nullptr) {
        return;
    }
    auto *navigator = new Navigator(&keyOf(module), slots_[index]);
    navigator->setObjectName(module == AppModule::export_ ? QStringLiteral("exportNavigator")
                                                          : QStringLiteral("importNavigator"));
    if (module == AppModule::export_) {
        navigator->push(new ExportMain(ref_));
    } else {
        navigator->push(new Home(ref_, false));
    }
    slots_[index]->layout()->addWidget(navigator);
    navigators_[index] = navigator;
}

void showImportModule(AppContext &ref) {
    switchAndPopRoot(ref, AppModule::import, false);
}

void showExportModule(AppContext &ref) {
    switchAndPopRoot(ref, AppModule::export_, false);
}

void openImportSession(AppContext &ref, bool needImportDialog) {
    switchAndPopRoot(ref, AppModule::import, true);
    // The module's earlier screens give way to a fresh Home. If the key has no navigator, the
    // switch stands but no session screen opens.
    if (Navigator *navigator = importNavigatorKey.currentState()) {
        navigator->replaceAll(new Home(ref, needImportDialog));
    }
}

void openExportSession(AppContext &ref, std::shared_ptr<ExportDataModel> data,
                       bool openCreateCustomPrint, std::optional<std::vector<RouteOutput>> routes) {
    switchAndPopRoot(ref, AppModule::export_, true);
    if (Navigator *navigator = exportNavigatorKey.currentState()) {
        navigator->replaceAll(
            new ExportMain(ref, std::move(data), openCreateCustomPrint, std::move(routes)));
    }
}

// Goes by the module in the store, not by the page on display. The result can be null, so callers
// must check it.
Navigator *currentModuleNavigator(AppContext &ref) {
    return keyOf(ref.ref.read(appModuleProvider)->module).currentState();
}

} // namespace kavrin
