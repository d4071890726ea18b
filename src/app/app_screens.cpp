/*
 * Makes the table of factories by which the shell opens its screens. One list, kScreenNeeds,
 * serves both the check at start-up and the one in each factory, so the two can't disagree about
 * what a screen uses. Pages come back as new widgets, the two settings pages as tasks the caller
 * can await, and the session choosers run detached with their failures shown. The factories hold
 * no context of their own: it is passed in at each call and must outlive the tasks started with
 * it.
 */
#include "app/app_screens.h"

#include "features/login/login_needs.h"
#include "features/onboarding/onboarding_needs.h"
#include "features/session/session_needs.h"
#include "features/settings/settings_needs.h"
#include "features/export/export_main.h"
#include "features/export/export_settings.h"
#include "features/export/exported_prints.h"
#include "features/import/home.h"
#include "features/login/login.h"
#include "features/onboarding/onboarding.h"
#include "features/session/session_dialogs.h"
#include "features/settings/settings.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/error_presenter.h"

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

using enum Service;

// What each screen and the pieces it opens itself reach through the context (the xxxOf accessors,
// or the services of its feature's needs); services a screen does without when absent (hot keys,
// Samply) are not listed.
constexpr Service kHomeNeeds[] = {analytics, manager, clock, fileDialogs, backend, systemInfo, notifications};
constexpr Service kExportNeeds[] = {analytics, manager, clock, fileDialogs, notifications, urlOpener};
constexpr Service kLoginNeeds[] = {analytics, backend, systemInfo, permissions, urlOpener, clock};
constexpr Service kOnboardingNeeds[] = {analytics, urlOpener, clock};
constexpr Service kPrintingNeeds[] = {clock, systemInfo};
constexpr Service kSettingsNeeds[] = {clock, fileDialogs};
constexpr Service kExportSettingsNeeds[] = {fileDialogs};
constexpr Service kChooserNeeds[] = {clock, fileDialogs, notifications, systemInfo};

// The values index kScreenNeeds, so a new screen goes at the same place in both. The chooser stays
// last, because the assertion below takes the count from it.
enum class Screen { home, exportMain, login, onboarding, printing, settings, exportSettings, chooser };

// The spans point at the arrays above, which live as long as the program, so copies of an entry
// stay valid.
const ScreenNeeds kScreenNeeds[] = {
    {u"The Import page"_s, kHomeNeeds},
    {u"The Export page"_s, kExportNeeds},
    {u"The sign-in page"_s, kLoginNeeds},
    {u"The onboarding"_s, kOnboardingNeeds},
    {u"The printing page"_s, kPrintingNeeds},
    {u"The settings page"_s, kSettingsNeeds},
    {u"The export settings page"_s, kExportSettingsNeeds},
    {u"The session chooser"_s, kChooserNeeds},
};

// Screen::chooser is 7, so the table must hold 8 entries. This checks the count alone; the order
// is for whoever edits the table to keep.
static_assert(sizeof(kScreenNeeds) / sizeof(kScreenNeeds[0]) == static_cast<std::size_t>(Screen::chooser) + 1,
              "one entry per screen, in the order of Screen");

// Gives back the context it was passed, so the check can wrap a constructor's argument: when it
// throws, the page's constructor never runs.
AppContext &wiredFor(AppContext &context, Screen screen) {
    const ScreenNeeds &needs = kScreenNeeds[static_cast<int>(screen)];
    requireWired(context, needs.services, needs.screen);
    return context;
}

using Chooser = QCoro::Task<> (*)(QWidget *, SessionNeeds);

// As this is a coroutine, a missing service fails the task instead of throwing at the shell's
// call, and so reaches the same error display as the chooser's own failures.
QCoro::Task<> wiredChooser(Chooser chooser, QWidget *over, AppContext &context) {
    co_await chooser(over, sessionNeeds(wiredFor(context, Screen::chooser)));
}

} // namespace

std::span<const ScreenNeeds> appScreenNeeds() { return kScreenNeeds; }

// Goes through the table in order, so a missing clock is reported for the Import page, the first
// entry to list it, though others need it too.
void requireScreensWired(const AppContext &context) {
    for (const ScreenNeeds &needs : kScreenNeeds) {
        requireWired(context, needs.services, needs.screen);
    }
}

ScreenFactories appScreens() {
    ScreenFactories screens;
    screens.home = [](AppContext &context, bool needImportDialog) -> QWidget * {
        return new Home(wiredFor(context, Screen::home), needImportDialog);
    };
    screens.exportMain = [](AppContext &context, std::shared_ptr<ExportDataModel> data, bool openCreateCustomPrint,
                            std::optional<std::vector<RouteOutput>> routes) -> QWidget * {
        return new ExportMain(wiredFor(context, Screen::exportMain), std::move(data), openCreateCustomPrint, std::move(routes));
    };
    screens.login = [](AppContext &context, std::optional<QString> token) -> QWidget * {
        return new Login(loginNeeds(wiredFor(context, Screen::login)), std::move(token));
    };
    screens.onboarding = [](AppContext &context) -> QWidget * {
        return new Onboarding(onboardingNeeds(wiredFor(context, Screen::onboarding)));
    };
    screens.exportedPrints = [](AppContext &context, bool queueMode) -> QWidget * {
        return new ExportedPrints(wiredFor(context, Screen::printing), queueMode);
    };
    // The pages that push themselves fail in their task, as their other failures do.
    screens.showSettings = [](AppContext &context) -> QCoro::Task<> {
        // The lambda captures nothing, so the suspended task doesn't depend on the lambda object
        // staying alive, only on the context.
        co_await showSettings(settingsNeeds(wiredFor(context, Screen::settings)), currentModuleNavigator(context));
    };
    screens.showExportSettings = [](AppContext &context) -> QCoro::Task<> {
        co_await showExportSettings(wiredFor(context, Screen::exportSettings));
    };
    // The shell's callers don't wait for a chooser: it runs on, its failures shown.
    const auto detached = [](Chooser chooser) {
        // The function pointer is captured by value, since the returned lambda is called long
        // after this one has returned.
        return [chooser](QWidget *over, AppContext &context) {
            startDetachedShown(context, wiredChooser(chooser, over, context));
        };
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
