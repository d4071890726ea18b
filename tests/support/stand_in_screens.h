#pragma once

#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/placeholder_page.h"
#include "ui/shell/screen_factories.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kavrin::test {

// A screen of the app as a test below the app meets it: a page named as the real screen names
// itself, keeping what the shell opened it with.
class StandInScreen : public PlaceholderPage {
public:
    using PlaceholderPage::PlaceholderPage;

    // The page, when it is the stand-in called `name`.
    static StandInScreen *named(QWidget *page, const QString &name) {
        auto *screen = dynamic_cast<StandInScreen *>(page);
        return screen != nullptr && screen->name() == name ? screen : nullptr;
    }

    bool needImportDialog = false;
    std::shared_ptr<ExportDataModel> data;
    bool openCreateCustomPrint = false;
    std::optional<std::vector<RouteOutput>> routes;
    std::optional<QString> token;
    bool queueMode = false;
};

// A stand-in page pushed on `navigator` (nothing when there is none), until it is left.
inline QCoro::Task<> pushStandIn(Navigator *navigator, QString name) {
    if (navigator == nullptr) {
        co_return;
    }
    auto *page = new StandInScreen(std::move(name));
    navigator->push(page);
    co_await waitForRouteLeft(page);
}

// The shell's screen table without the app: each page a StandInScreen ("Home", "ExportMain",
// "Login", "Onboarding", "ExportedPrints"), and the settings pages ("settingsPage",
// "showExportSettings") pushed where the real ones go. The session choosers only note their name
// in `opened`, when given ("protools", "logic", "none", "all", "batchImport", "printQueue").
inline ScreenFactories standInScreens(QStringList *opened = nullptr) {
    ScreenFactories screens;
    screens.home = [](AppContext &, bool needImportDialog) -> QWidget * {
        auto *page = new StandInScreen(QStringLiteral("Home"));
        page->needImportDialog = needImportDialog;
        return page;
    };
    screens.exportMain = [](AppContext &, std::shared_ptr<ExportDataModel> data, bool openCreateCustomPrint,
                            std::optional<std::vector<RouteOutput>> routes) -> QWidget * {
        auto *page = new StandInScreen(QStringLiteral("ExportMain"));
        page->data = std::move(data);
        page->openCreateCustomPrint = openCreateCustomPrint;
        page->routes = std::move(routes);
        return page;
    };
    screens.login = [](AppContext &, std::optional<QString> token) -> QWidget * {
        auto *page = new StandInScreen(QStringLiteral("Login"));
        page->token = std::move(token);
        return page;
    };
    screens.onboarding = [](AppContext &) -> QWidget * { return new StandInScreen(QStringLiteral("Onboarding")); };
    screens.exportedPrints = [](AppContext &, bool queueMode) -> QWidget * {
        auto *page = new StandInScreen(QStringLiteral("ExportedPrints"));
        page->queueMode = queueMode;
        return page;
    };
    // Pushed where the real pages go, and done once left, as theirs are.
    screens.showSettings = [](AppContext &context) -> QCoro::Task<> {
        co_await pushStandIn(currentModuleNavigator(context), QStringLiteral("settingsPage"));
    };
    screens.showExportSettings = [](AppContext &context) -> QCoro::Task<> {
        co_await pushStandIn(context.exportNavigatorKey.currentState(), QStringLiteral("showExportSettings"));
    };
    const auto chooser = [opened](QString name) {
        return [opened, name](QWidget *, AppContext &) {
            if (opened != nullptr) {
                opened->push_back(name);
            }
        };
    };
    screens.sessionDialogProTools = chooser(QStringLiteral("protools"));
    screens.sessionDialogLogicPro = chooser(QStringLiteral("logic"));
    screens.sessionDialogNone = chooser(QStringLiteral("none"));
    screens.sessionDialogAll = chooser(QStringLiteral("all"));
    screens.sessionDialogProToolsBatchImport = chooser(QStringLiteral("batchImport"));
    screens.sessionDialogProToolsBatch = chooser(QStringLiteral("printQueue"));
    return screens;
}

} // namespace kavrin::test
