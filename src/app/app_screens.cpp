#include "app/app_screens.h"

#include "features/export/export_main.h"
#include "features/export/export_settings.h"
#include "features/export/exported_prints.h"
#include "features/home/home.h"
#include "features/login/login.h"
#include "features/onboarding/onboarding.h"
#include "features/session/session_dialogs.h"
#include "features/settings/settings.h"
#include "ui/shell/error_presenter.h"

namespace kavrin {

ScreenFactories appScreens() {
    ScreenFactories screens;
    screens.home = [](AppContext &context, bool needImportDialog) -> QWidget * {
        return new Home(context, needImportDialog);
    };
    screens.exportMain = [](AppContext &context, std::shared_ptr<ExportDataModel> data, bool openCreateCustomPrint,
                            std::optional<std::vector<RouteOutput>> routes) -> QWidget * {
        return new ExportMain(context, std::move(data), openCreateCustomPrint, std::move(routes));
    };
    screens.login = [](AppContext &context, std::optional<QString> token) -> QWidget * {
        return new Login(context, std::move(token));
    };
    screens.onboarding = [](AppContext &context) -> QWidget * { return new Onboarding(context); };
    screens.exportedPrints = [](AppContext &context, bool queueMode) -> QWidget * {
        return new ExportedPrints(context, queueMode);
    };
    screens.showSettings = showSettings;
    screens.showExportSettings = showExportSettings;
    // The shell's callers don't wait for a chooser: it runs on, its failures shown.
    const auto detached = [](QCoro::Task<> (*chooser)(QWidget *, AppContext &)) {
        return [chooser](QWidget *over, AppContext &context) { startDetachedShown(context, chooser(over, context)); };
    };
    screens.sessionDialogProTools = detached(sessionDialogProTools);
    screens.sessionDialogLogicPro = detached(sessionDialogLogicPro);
    screens.sessionDialogNone = detached(sessionDialogNone);
    screens.sessionDialogAll = detached(sessionDialogAll);
    screens.sessionDialogProToolsBatchImport = detached(sessionDialogProToolsBatchImport);
    screens.sessionDialogProToolsBatch = detached(sessionDialogProToolsBatch);
    return screens;
}

} // namespace kavrin
