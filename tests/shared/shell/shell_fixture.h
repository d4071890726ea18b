#pragma once

#include "features/export/export_main.h"
#include "features/export/export_settings.h"
#include "features/home/home.h"
#include "features/login/login.h"
#include "features/onboarding/onboarding.h"
#include "features/session/session_dialogs.h"
#include "features/settings/settings.h"
#include "recording_error_presenter.h"
#include "shared/shell/app_context.h"
#include "state/preferences.h"
#include "state/provider_container.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace kavrin::test {

// Preferences in memory that count their writes.
class CountingPreferences : public MemoryPreferences {
public:
    void setValue(const QString &key, const QVariant &value) override {
        ++writes[key];
        MemoryPreferences::setValue(key, value);
    }
    QHash<QString, int> writes;
};

// The screens the shell opens, as the app has them today.
inline ScreenFactories shellScreens() {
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
    screens.showSettings = showSettings;
    screens.showExportSettings = showExportSettings;
    screens.sessionDialogProTools = sessionDialogProTools;
    screens.sessionDialogLogicPro = sessionDialogLogicPro;
    screens.sessionDialogNone = sessionDialogNone;
    screens.sessionDialogAll = sessionDialogAll;
    return screens;
}

// The stores, the screens and an app context without services, for the shell's own rules; what
// the shell shows the user is recorded.
struct ShellFixture {
    ShellFixture() {
        context.screens = shellScreens();
        context.errorPresenter = shown;
    }

    std::shared_ptr<CountingPreferences> preferences = std::make_shared<CountingPreferences>();
    ProviderContainer container{preferences};
    AppContext context{container};
    std::shared_ptr<RecordingErrorPresenter> shown = std::make_shared<RecordingErrorPresenter>();
};

// Popped and replaced routes are deleted at the next turn of the event loop.
inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace kavrin::test
