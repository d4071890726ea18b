#include "features/export/export_main.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_detection.h"
#include "engines/daw/daw_outputs.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "engines/repositories/manager_client.h"
#include "features/batch/batch_sessions.h"
#include "features/export/internal/bus_reading_overlay.h"
#include "features/export/internal/export_hotkeys.h"
#include "features/export/internal/command_footer.h"
#include "features/export/internal/export_main_view.h"
#include "features/export/internal/print_dialogs.h"
#include "features/export/internal/shortcut_prints.h"
#include "features/import/home_preferences.h"
#include "models/export/export_data_model.h"
#include "platform/global_hotkeys.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/shell/widget_daw_view.h"
#include "ui/shell/zelta_app_bar.h"

#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

const QString ExportMain::kEntriesLeftOutText =
    u"Some stored favourite prints or export categories could not be read and were left out; see the log."_s;

// The main area: the prints view, the footer on its bottom edge and the bus overlay over both.
class ExportMain::Area : public QWidget {
public:
    explicit Area(ExportMain &screen) : QWidget(&screen), screen_(screen) { setObjectName(u"exportArea"_s); }

protected:
    void resizeEvent(QResizeEvent *) override { screen_.layoutArea(); }

private:
    ExportMain &screen_;
};

namespace {

// By the current DAW, as the print settings dialog decides: with both DAWs running the detected
// code is "all", and the session in front is the one to read and print.
bool isProToolsSession(const UtilityStates &utility) {
    return utility.currentDaw == u"Pro Tools"_s;
}

QCoro::Task<> sendExportScreen(AppContext &context) {
    co_await sendScreenToPostHog(u"Export Screen"_s, context.providers, analyticsOf(context), clockOf(context));
}

// A hot key's work, started by the screen that registered it.
QCoro::Task<> groupedHotkey(ExportMain *screen, AppContext &context, bool isSetSoloExport) {
    const bool proTools = isProToolsSession(*context.providers.read(utilityStatesProvider));
    logDebug(u"HOTKEY TRIGGERED"_s);
    logDebug(proTools ? u"true"_s : u"false"_s);
    if (screen->isReplaced()) {
        co_return;
    }
    if (proTools) {
        logDebug(u"CREATING PRINT FROM HOTKEY"_s);
        co_await createCustomPrintFromShortcut(screen, context, isSetSoloExport);
    } else {
        co_await createCustomPrintFromShortcutLogic(screen, context, isSetSoloExport);
    }
}

QCoro::Task<> individualFilesHotkey(ExportMain *screen, AppContext &context) {
    if (screen->isReplaced()) {
        co_return;
    }
    if (isProToolsSession(*context.providers.read(utilityStatesProvider))) {
        co_await createCustomPrintFromShortcutMultipleFiles(screen, context);
    } else {
        co_await createCustomPrintFromShortcutMultipleFilesLogic(screen, context);
    }
}

} // namespace

ExportMain::ExportMain(AppContext &context, std::shared_ptr<ExportDataModel> data, bool openCreateCustomPrint,
                       std::optional<std::vector<RouteOutput>> routes, QWidget *parent)
    : QWidget(parent), context_(context), data_(std::move(data)), openCreateCustomPrint_(openCreateCustomPrint),
      routes_(std::move(routes)) {
    setObjectName(u"ExportMain"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The queued sessions sit between the app bar and the print list.
    column->addWidget(new BatchSessions(context_, this));
    area_ = new Area(*this);
    column->addWidget(area_, 1);
    view_ = new ExportMainView(context_, data_ != nullptr, area_);
    footer_ = new CommandFooter(context_, u" "_s, area_);
    buildAppBar();

    subscriptions_.listen(context_.providers.read(utilityStatesProvider), [this] { updateBusOverlay(); });
    updateBusOverlay();
    initState();
}

ExportMain::~ExportMain() { unregisterHotkeys(); }

bool ExportMain::isReplaced() const {
    Navigator *navigator = navigatorOf(const_cast<ExportMain *>(this));
    if (navigator == nullptr) {
        return false;
    }
    const auto routes = navigator->routes();
    return std::none_of(routes.begin(), routes.end(), [this](const Navigator::Route &route) { return route.widget == this; });
}

void ExportMain::initState() {
    // After the first frame, and only while the screen is still there.
    QTimer::singleShot(0, this, [this] { scope_.start(setExportDataModel()); });
    scope_.start(initManagerModule());
    if (context_.perpetualCheckProtools) {
        context_.perpetualCheckProtools(this);
    }
}

QCoro::Task<> ExportMain::initManagerModule() {
    AppContext &context = context_;
    co_await managerOf(context).sendModuleAndLogAnswer(u"export"_s);
}

QCoro::Task<> ExportMain::setExportDataModel() {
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
    formats->clearQuietly();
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

QCoro::Task<> ExportMain::initAll() {
    const CancellationToken owned = scope_.token();
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    startDetached(sendExportScreen(context));
    _getPreferences();
    const auto categories = providers.read(exportCategoriesProvider);
    int leftOut = getExportSettingsLocal(*providers.preferences(), *categories).leftOut;

    const auto utility = providers.read(utilityStatesProvider);
    const auto routes = providers.read(routeOutputProvider);
    const auto model = providers.read(exportProvider);
    try {
        if (takeRecalledRoutes()) {
            // A recall: the outputs came with it.
        } else if (!routes->routeOutputsExport.empty() || utility->daw == QLatin1String(dawCode::none)) {
            // Read already, or nothing to read from.
        } else {
            logDebug(u"Getting outputs export"_s);
            co_await _runWithDawLoadingOverlay(context, this,
                [&providers]() { return providers.read(dawOutputsProvider)->getOutputsExport(providers); });
            if (isProToolsSession(*utility)) {
                logDebug(u"DEBUG INIT: Refreshing Pro Tools data (new session)"_s);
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
                co_await _runWithDawLoadingOverlay(context, this, [&context, &providers, &leftOut, utility, categories, routes,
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
        logDebug(u"Pro Tools not running"_s);
        logDebug(errorText(error), LogLevel::error);
    }
    // The reads above fill the stores and finish even when the screen went meanwhile, touching
    // nothing of it; what follows is the screen's own.
    owned.throwIfCancellationRequested("Its owner went.");
    // A screen replaced meanwhile leaves the hot keys to its successor.
    if (!isReplaced()) {
        finishStartUp(leftOut);
    }
}

QCoro::Task<> ExportMain::initRemainingSetup() {
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    startDetached(sendExportScreen(context));
    _getPreferences();
    const int leftOut =
        getExportSettingsLocal(*providers.preferences(), *providers.read(exportCategoriesProvider)).leftOut;
    try {
        if (!takeRecalledRoutes()) {
            const auto outputs = providers.read(routeOutputProvider)->routeOutputsExport.size();
            const QString daw = providers.read(utilityStatesProvider)->daw;
            if (outputs > 0 || daw == QLatin1String(dawCode::none)) {
                logDebug(u"DEBUG REMAINING: Skipping route output handling - provider has "_s +
                         QString::number(outputs) + u" outputs, DAW is "_s + daw);
            }
        }
    } catch (const std::exception &error) {
        logDebug(u"DAW communication error: "_s + errorText(error));
    }
    if (!isReplaced()) {
        finishStartUp(leftOut);
    }
    co_return;
}

void ExportMain::finishStartUp(int entriesLeftOut) {
    if (entriesLeftOut > 0) {
        if (const auto presenter = errorPresenterOf(context_).lock()) {
            presenter->present(kEntriesLeftOutText);
        }
    }
    _addHotkey();
    ready_ = true;
    buildAppBar();
    initializeCustoms();
}

bool ExportMain::takeRecalledRoutes() {
    const auto routes = context_.providers.read(routeOutputProvider);
    if (!routes_ || routes_->empty() || !routes->routeOutputsExport.empty()) {
        return false;
    }
    routes->setRouteOutputsExport(*routes_);
    return true;
}

void ExportMain::_getPreferences() {
    loadExportPreferences(*context_.providers.preferences(), context_.providers);
}

QCoro::Task<> ExportMain::_runWithDawLoadingOverlay(AppContext &context, QPointer<ExportMain> screen,
                                                    std::function<QCoro::Task<>()> action) {
    const std::shared_ptr<DawView> view = screen ? dawViewOf(context, screen) : nullptr;
    if (!view || !view->mounted()) {
        co_await action();
        co_return;
    }
    const DawView::NoticeId notice = view->showLoadingNotice(QString::fromLatin1(readingDawSettingsText));
    try {
        co_await action();
    } catch (...) {
        view->removeNotice(notice);
        throw;
    }
    view->removeNotice(notice);
}

void ExportMain::_addHotkey() {
    GlobalHotkeys *registry = context_.globalHotkeys;
    if (registry == nullptr) {
        logDebug(u"This run has no system-wide hot keys; the shortcut prints stay off"_s);
        return;
    }
    // Replaced screens are deleted later: their keys go at once, so a successor that starts up
    // meanwhile never finds more than its own three.
    if (Navigator *navigator = navigatorOf(this)) {
        connect(navigator, &Navigator::routesChanged, this, [this] {
            if (isReplaced()) {
                unregisterHotkeys();
            }
        });
    }
    // The registry outlives the screen: a key it still reports after the screen went does nothing.
    const auto add = [&](int key, HotkeyModifiers modifiers, std::function<void()> onPress) {
        GlobalHotkey hotkey{QUuid::createUuid().toString(QUuid::WithoutBraces), key, modifiers,
                            scope_.bind(std::move(onPress))};
        hotkeyIds_ << hotkey.identifier;
        registry->registerHotkey(std::move(hotkey));
    };
    add(kGroupedPrintKeys.key, kGroupedPrintKeys.modifiers,
        [this] { scope_.start(groupedHotkey(this, context_, true)); });
    add(kGroupedOthersKeys.key, kGroupedOthersKeys.modifiers,
        [this] { scope_.start(groupedHotkey(this, context_, false)); });
    add(kIndividualFilesKeys.key, kIndividualFilesKeys.modifiers,
        [this] { scope_.start(individualFilesHotkey(this, context_)); });
}

void ExportMain::unregisterHotkeys() {
    if (context_.globalHotkeys == nullptr) {
        return;
    }
    for (const QString &identifier : std::exchange(hotkeyIds_, {})) {
        context_.globalHotkeys->unregisterHotkey(identifier);
    }
}

void ExportMain::initializeCustoms() {
    if (openCreateCustomPrint_) {
        startOwned(scope_, context_, showAddOrEditPrintDialog(this, context_, std::nullopt));
    }
}

void ExportMain::buildAppBar() {
    if (!appBar_.isNull()) {
        appBar_->hide();
        appBar_->deleteLater();
    }
    appBar_ = new ZeltaAppBar(context_, ready_, true, true, this);
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, appBar_);
}

void ExportMain::updateBusOverlay() {
    const auto utility = context_.providers.read(utilityStatesProvider);
    if (utility->gettingExportTracks && busOverlay_.isNull()) {
        busOverlay_ = new BusReadingOverlay(clockOf(context_), utility->exportTrackCount, area_);
        busOverlay_->show();
        layoutArea();
    } else if (utility->gettingExportTracks) {
        busOverlay_->setTrackCount(utility->exportTrackCount);
    } else if (!busOverlay_.isNull()) {
        busOverlay_->hide();
        busOverlay_->deleteLater();
        busOverlay_.clear();
    }
}

void ExportMain::layoutArea() {
    const QRect area = area_->rect();
    view_->setGeometry(area);
    const int footerHeight = std::max(0, footer_->sizeHint().height());
    footer_->setGeometry(0, area.height() - footerHeight, area.width(), footerHeight);
    footer_->raise();
    if (busOverlay_) {
        busOverlay_->setGeometry(area);
        busOverlay_->raise();
    }
}

} // namespace kavrin
