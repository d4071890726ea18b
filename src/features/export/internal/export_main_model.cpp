/*
 * Fills the Export screen's shared stores and hooks up its shortcut prints. startUp() runs
 * setExportDataModel() in scope_, which takes one of two paths: without recalled data initAll()
 * reads what is still missing from the DAW; with it the stores are filled from the recalled
 * session and initRemainingSetup() follows. Both end in finishStartUp() unless the screen was
 * replaced. After that a hot key runs hotkeyPressed(), which hands its request to the screen's
 * shortcutPrint callback. Code resuming after a wait must check its token before it touches a
 * member, since the model may be gone.
 */
#include "features/export/internal/export_main_model.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_outputs.h"
#include "engines/daw/daw_view.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "engines/repositories/manager_client.h"
#include "features/export/internal/export_hotkeys.h"
#include "features/export/internal/export_main_view.h"
#include "features/export/internal/print_picker.h"
#include "features/kit/home_preferences.h"
#include "models/export/export_data_model.h"
#include "platform/global_hotkeys.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"

#include <QUuid>

namespace kavrin {

using namespace Qt::StringLiterals;

const QString ExportMainModel::kEntriesLeftOutText =
    u"Some stored favourite prints or export categories could not be read and were left out; see the log."_s;

namespace {

// By the current DAW, as the print settings dialog decides: with both DAWs running, the session in
// front is the one to read and print.
bool isProToolsSession(const UtilityStates &utility) {
    return utility.currentDaw == Daw::protools;
}

QCoro::Task<> sendExportScreen(AppContext &context) {
    co_await sendScreenToPostHog(u"Export Screen"_s, context.providers, analyticsOf(context), clockOf(context));
}

// The action with the DAW view's loading notice over it while it runs; the action alone without a
// mounted view.
QCoro::Task<> runWithDawLoadingOverlay(std::shared_ptr<DawView> view, std::function<QCoro::Task<>()> action) {
    if (!view || !view->mounted()) {
        co_await action();
        co_return;
    }
    const DawView::NoticeId notice = view->showLoadingNotice(QString::fromLatin1(readingDawSettingsText));
    try {
        // A coroutine lambda reads its captures from the closure object, which `action` keeps
        // alive in this frame until the wait ends.
        co_await action();
    } catch (...) {
        // Cancellation passes through here too: without this the notice would stay up, and without
        // the rethrow the caller would go on as if the read had succeeded.
        view->removeNotice(notice);
        throw;
    }
    view->removeNotice(notice);
}

} // namespace

std::unique_ptr<ExportMainModel> ExportMainModel::create(AppContext &context, std::shared_ptr<ExportDataModel> data,
                                                         bool openCreateCustomPrint,
                                                         std::optional<std::vector<RouteOutput>> routes,
                                                         ExportMainScreen screen) {
    return std::unique_ptr<ExportMainModel>(
        new ExportMainModel(context, std::move(data), openCreateCustomPrint, std::move(routes), std::move(screen)));
}

ExportMainModel::ExportMainModel(AppContext &context, std::shared_ptr<ExportDataModel> data, bool openCreateCustomPrint,
                                 std::optional<std::vector<RouteOutput>> routes, ExportMainScreen screen)
    : context_(context), data_(std::move(data)), openCreateCustomPrint_(openCreateCustomPrint),
      routes_(std::move(routes)), screen_(std::move(screen)) {}

// This body runs while hotkeyIds_ still exists; scope_, the last member declared, is destroyed
// right after it.
ExportMainModel::~ExportMainModel() { unregisterHotkeys(); }

void ExportMainModel::sendModule() {
    // The context comes in as a parameter because the lambda object goes at the end of this
    // statement, while the coroutine's frame keeps its parameters.
    scope_.start([](AppContext &context) -> QCoro::Task<> {
        co_await managerOf(context).sendModuleAndLogAnswer(u"export"_s);
    }(context_));
}

void ExportMainModel::startUp() { scope_.start(setExportDataModel()); }

QCoro::Task<> ExportMainModel::setExportDataModel() {
    if (!data_) {
        logDebug(u"Setting export data model"_s);
        co_await initAll();
        co_return;
    }
    const std::shared_ptr<ExportDataModel> recalled = data_;
    logDebug(u"Setting export data model: "_s + QString::fromStdString(recalled->toJson().dump()));
    logDebug(u"Recalled prints: "_s + QString::number(recalled->prints().size()));
    logDebug(u"Recalled audio formats: "_s + QString::number(recalled->multipleAudioFormats.size()));
    logDebug(u"Recalled session tracks: "_s + QString::number(recalled->sessionTracks.size()));

    ProviderContainer &providers = context_.providers;
    const auto model = providers.read(exportProvider);
    model->takeSettingsOf(*recalled);
    // Taken over, not copied as a list: the model listens to each print, so a tick reaches the
    // footer's count.
    model->takeOverPrints(recalled->prints(), recalled->favoritePrints());

    const auto formats = providers.read(exportAudioFormatsProvider);
    // Emptied first, so the recall replaces the formats: with two in the store and three recalled,
    // three are left.
    formats->clearQuietly();
    // A session with no list still has a single format in three plain fields; it becomes a
    // one-entry list.
    if (recalled->multipleAudioFormats.empty()) {
        MultipleAudioFormatModel::Args args;
        args.audioFormat = recalled->audioFormat;
        args.bitDepth = recalled->bitDepth;
        args.sampleRate = recalled->sampleRate;
        formats->addAudioF(MultipleAudioFormatModel::create(args));
    } else {
        for (const auto &format : recalled->multipleAudioFormats) {
            formats->addAudioF(format);
        }
    }
    co_await initRemainingSetup();
}

QCoro::Task<> ExportMainModel::initAll() {
    // Taken before the first wait: the coroutine's own copy can still be asked once scope_ has
    // gone.
    const CancellationToken owned = scope_.token();
    // Locals for the same reason: reading context_ after a wait would go through a model that may
    // be gone.
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    // Detached and given the context alone, so it neither holds up the start-up nor needs the
    // model to outlive it.
    startDetached(sendExportScreen(context));
    _getPreferences();
    const auto categories = providers.read(exportCategoriesProvider);
    // Adds up what both loads leave out: one category and two favourites give 3, for which
    // finishStartUp() shows a single message.
    int leftOut = getExportSettingsLocal(*providers.preferences(), *categories).leftOut;

    const auto utility = providers.read(utilityStatesProvider);
    const auto routes = providers.read(routeOutputProvider);
    const auto model = providers.read(exportProvider);
    try {
        // Asked first because it also fills the store, after which nothing has to be read. An
        // export list that already has entries skips the tracks and favourites as well as the
        // outputs.
        if (takeRecalledRoutes()) {
            // A recall: the outputs came with it.
        } else if (!routes->routeOutputsExport.empty() || utility->daw == RunningDaw::none) {
            // Read already, or nothing to read from.
        } else {
            logDebug(u"Getting outputs export"_s);
            // Taken now: after the first wait the model may have gone.
            const std::shared_ptr<DawView> view = screen_.dawView ? screen_.dawView() : nullptr;
            co_await runWithDawLoadingOverlay(
                view, [&providers]() { return providers.read(dawOutputsProvider)->getOutputsExport(providers); });
            if (isProToolsSession(*utility)) {
                logDebug(u"DEBUG INIT: Refreshing Pro Tools data (new session)"_s);
                // First, so the session's tracks are in the model before the favourites are loaded
                // and given their categories. initData() logs its own read errors and returns, so
                // the favourites are loaded even then.
                co_await initData(context);
                leftOut += getFavoritePrintsLocal(*providers.preferences(), *utility, *model).leftOut;
                for (const auto &print : model->prints()) {
                    if (!print->favorite) {
                        continue;
                    }
                    logDebug(u"Processing favorite print: "_s + print->name + u" "_s +
                             (print->isSetSoloExport ? u"true"_s : u"false"_s));
                    setCategoriesFromTracksExternal(context, print);
                    setCategoriesColorBasedOnTracksExternal(context, print);
                }
            } else {
                // `leftOut` is captured by reference, which holds because it lives in this frame
                // and this frame waits for the action to end.
                co_await runWithDawLoadingOverlay(view, [&context, &providers, &leftOut, utility, routes,
                                                         model]() -> QCoro::Task<> {
                    co_await providers.read(dawOutputsProvider)->getOutputsLogicExport(routes, model);
                    leftOut += getFavoritePrintsLocal(*providers.preferences(), *utility, *model).leftOut;
                    co_await requireService(context.sessions.getLogicProjectPath, "getLogicProjectPath")();
                });
            }
        }
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // A failed read does not stop the start-up: what was stored so far stays, and
        // finishStartUp() still registers the hot keys. The wording is the same for either DAW;
        // the next line has the cause.
        logDebug(u"Pro Tools not running"_s);
        logDebug(errorText(error), LogLevel::error);
    }
    // The reads above fill the stores and finish even when the model went meanwhile, touching
    // nothing of it; what follows is the model's own.
    owned.throwIfCancellationRequested("Its owner went.");
    // A screen replaced meanwhile leaves the hot keys to its successor.
    if (!replaced()) {
        finishStartUp(leftOut);
    }
}

// The recall path reads nothing from the DAW. It has no wait of its own, so it runs through in one
// go and may use members to the end without a token check, unlike initAll(); adding a wait here
// would call for one.
QCoro::Task<> ExportMainModel::initRemainingSetup() {
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    startDetached(sendExportScreen(context));
    _getPreferences();
    const int leftOut =
        getExportSettingsLocal(*providers.preferences(), *providers.read(exportCategoriesProvider)).leftOut;
    try {
        if (!takeRecalledRoutes()) {
            const auto outputs = providers.read(routeOutputProvider)->routeOutputsExport.size();
            const std::optional<RunningDaw> daw = providers.read(utilityStatesProvider)->daw;
            if (outputs > 0 || daw == RunningDaw::none) {
                logDebug(u"DEBUG REMAINING: Skipping route output handling - provider has "_s +
                         QString::number(outputs) + u" outputs, DAW is "_s + runningDawCode(daw));
            }
        }
    } catch (const std::exception &error) {
        logDebug(u"DAW communication error: "_s + errorText(error));
    }
    if (!replaced()) {
        finishStartUp(leftOut);
    }
    co_return;
}

void ExportMainModel::finishStartUp(int entriesLeftOut) {
    if (entriesLeftOut > 0) {
        if (const auto presenter = errorPresenterOf(context_).lock()) {
            presenter->present(kEntriesLeftOutText);
        }
    }
    // The order matters to the callbacks: startedUp finds the keys registered and isReady() true,
    // and the add-print dialog starts only after it.
    _addHotkey();
    ready_ = true;
    if (screen_.startedUp) {
        screen_.startedUp();
    }
    if (openCreateCustomPrint_ && screen_.addPrint) {
        startOwned(scope_, context_, screen_.addPrint());
    }
}

bool ExportMainModel::takeRecalledRoutes() {
    const auto routes = context_.providers.read(routeOutputProvider);
    // With three recalled outputs and an empty store, the store gets the three and the answer is
    // true; with two already stored, those stay and the answer is false.
    if (!routes_ || routes_->empty() || !routes->routeOutputsExport.empty()) {
        return false;
    }
    routes->setRouteOutputsExport(*routes_);
    return true;
}

void ExportMainModel::_getPreferences() {
    loadExportPreferences(*context_.providers.preferences(), context_.providers);
}

void ExportMainModel::_addHotkey() {
    GlobalHotkeys *registry = context_.globalHotkeys;
    if (registry == nullptr) {
        logDebug(u"This run has no system-wide hot keys; the shortcut prints stay off"_s);
        return;
    }
    // The registry outlives the model: a key it still reports after the model went does nothing.
    const auto add = [&](int key, HotkeyModifiers modifiers, std::function<void()> onPress) {
        // A fresh id for each registration lets unregisterHotkeys() remove this model's keys
        // without touching a successor's on the same combination.
        GlobalHotkey hotkey{QUuid::createUuid().toString(QUuid::WithoutBraces), key, modifiers,
                            scope_.bind(std::move(onPress))};
        // Noted before the next line moves `hotkey` away.
        hotkeyIds_ << hotkey.identifier;
        registry->registerHotkey(std::move(hotkey));
    };
    add(kGroupedPrintKeys.key, kGroupedPrintKeys.modifiers, [this] { scope_.start(hotkeyPressed(false, true)); });
    add(kGroupedOthersKeys.key, kGroupedOthersKeys.modifiers, [this] { scope_.start(hotkeyPressed(false, false)); });
    add(kIndividualFilesKeys.key, kIndividualFilesKeys.modifiers, [this] { scope_.start(hotkeyPressed(true, true)); });
}

QCoro::Task<> ExportMainModel::hotkeyPressed(bool individualFiles, bool isSetSoloExport) {
    // Read at the press, so keys registered under one DAW follow a later switch to the other.
    const bool proTools = isProToolsSession(*context_.providers.read(utilityStatesProvider));
    if (!individualFiles) {
        logDebug(u"HOTKEY TRIGGERED"_s);
        logDebug(proTools ? u"true"_s : u"false"_s);
    }
    if (replaced() || !screen_.shortcutPrint) {
        co_return;
    }
    if (proTools && !individualFiles) {
        logDebug(u"CREATING PRINT FROM HOTKEY"_s);
    }
    co_await screen_.shortcutPrint(ShortcutPrintRequest{proTools, individualFiles, isSetSoloExport});
}

void ExportMainModel::unregisterHotkeys() {
    if (context_.globalHotkeys == nullptr) {
        return;
    }
    // The exchange empties the list before the loop, so the destructor's call after an earlier one
    // finds nothing to remove twice.
    for (const QString &identifier : std::exchange(hotkeyIds_, {})) {
        context_.globalHotkeys->unregisterHotkey(identifier);
    }
}

} // namespace kavrin
