#include "features/import/home.h"

#include "base/async/task_scope.h"
#include "base/async/errors.h"
#include "base/config/app_info.h"
#include "base/utils/log.h"
#include "engines/daw/daw_detection.h"
#include "engines/daw/protools/pro_tools_language.h"
#include "engines/daw/protools/routing_folders.h"
#include "engines/repositories/manager_client.h"
#include "features/batch/batch_sessions_import.h"
#include "features/kit/home_preferences.h"
#include "features/import/internal/audio_drop.h"
#include "features/import/internal/home_empty_state.h"
#include "features/import/internal/local_server_probe.h"
#include "features/import/internal/wave_forms.h"
#include "features/kit/session_changed_card.h"
#include "features/kit/known_import_files.h"
#include "models/import/instrument.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "ui/platform/file_dialogs.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/zelta_font.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

// The work area under the app bar: the drop zone that holds the screen's layers.
class HomeWorkArea : public QWidget {
public:
    explicit HomeWorkArea(Home &home) : QWidget(&home), home_(home) {
        setObjectName(u"dropZone"_s);
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override {
        if (!event->mimeData()->hasUrls()) {
            return;
        }
        event->acceptProposedAction();
        home_.setDragging(true);
    }
    void dragMoveEvent(QDragMoveEvent *event) override { event->acceptProposedAction(); }
    void dragLeaveEvent(QDragLeaveEvent *) override { home_.setDragging(false); }
    void dropEvent(QDropEvent *event) override {
        QStringList paths;
        for (const QUrl &url : event->mimeData()->urls()) {
            if (url.isLocalFile()) {
                paths << url.toLocalFile();
            }
        }
        event->acceptProposedAction();
        home_.setDragging(false);
        startOwned(home_.scope_, home_.context_, home_.dropPaths(std::move(paths)));
    }
    void resizeEvent(QResizeEvent *) override { home_.layoutWorkArea(); }

private:
    Home &home_;
};

namespace {

// White at 24 % over the drop zone while files are dragged over it.
class DragTint : public QWidget {
public:
    explicit DragTint(QWidget *parent) : QWidget(parent) {
        setObjectName(u"dragTint"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(Home::kDragTint));
    }
};

// A layer leaves through the event loop: the build may run inside one of its own handlers.
void removeLayer(QPointer<QWidget> &slot) {
    if (!slot.isNull()) {
        slot->hide();
        slot->deleteLater();
        slot.clear();
    }
}

// Makes the widget while `wanted` holds and removes it once it doesn't.
template <typename Make>
void keepWhile(QPointer<QWidget> &slot, bool wanted, Make make) {
    if (wanted && slot.isNull()) {
        slot = make();
        slot->show();
    } else if (!wanted) {
        removeLayer(slot);
    }
}

} // namespace

Home::Home(AppContext &context, bool needImportDialog, QWidget *parent)
    : QWidget(parent), context_(context), needImportDialog_(needImportDialog) {
    setObjectName(u"Home"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new BatchSessionsImport(batchNeeds(context_), this));
    column->addSpacing(10);
    workArea_ = new HomeWorkArea(*this);
    column->addWidget(workArea_, 1);

    ProviderContainer &providers = context_.providers;
    const auto rebuild = [this] { scheduleBuild(); };
    subscriptions_.listen(providers.read(instrumentProvider), rebuild);
    subscriptions_.listen(providers.read(instrumentTypeProvider), rebuild);
    subscriptions_.listen(providers.read(instrumentNotifierProvider), rebuild);
    subscriptions_.listen(providers.read(sessionInfoProvider), rebuild);
    // Files leave the list without a rebuild of their own (a cleared session); the track list goes
    // with them.
    subscriptions_.listen(providers.read(fileProvider), rebuild);

    build();
    initState();
    // The list's fonts are opened while the empty screen waits, not on the turn a drop shows it.
    QTimer::singleShot(0, this, [this] { listFonts_ = keepFontsLoaded(WaveForms::fonts()); });
}

Home::~Home() = default;

void Home::initState() {
    scope_.start(initManagerModule());
    scope_.start(initWarmUp());
    scope_.start(initAll());
    if (context_.perpetualCheckProtools) {
        context_.perpetualCheckProtools(this);
    }
}

QCoro::Task<> Home::initManagerModule() {
    AppContext &context = context_;
    co_await sendScreenToPostHog(u"Import Screen"_s, context.providers, analyticsOf(context), clockOf(context));
    co_await managerOf(context).sendModuleIgnoringAnswer(u"import"_s);
}

QCoro::Task<> Home::initWarmUp() { co_await warmUpcheck(); }

QCoro::Task<> Home::warmUpcheck() {
    storeCurrentVersion(*context_.providers.preferences(), appVersion());
    Clock &clock = clockOf(context_);
    const int port = context_.endpoints.localServerPort;
    // The probe belongs to the screen: it ends when the screen goes.
    while (!isServerRunning_) {
        const bool running = co_await scope_.guard(isPortListening(clock, port));
        isServerRunning_ = running;
        logDebug(running ? u"Server is running"_s : u"Server is not running"_s);
        build();
        co_await clock.delay(kProbeInterval, scope_.token());
    }
    build();
}

QCoro::Task<> Home::initAll() {
    _getPreferences();
    // The DAW reads fill the run's stores, so they end even when the screen goes first.
    co_await scope_.guard([](ProviderContainer &providers) -> QCoro::Task<> {
        co_await getDawInstalled(providers);
        co_await getRunningDaw(providers);
    }(context_.providers));
    checkimport();
}

void Home::_getPreferences() {
    isPreferencesSet_ = loadImportPreferences(*context_.providers.preferences(), context_.providers, appVersion());
    build();
}

void Home::checkimport() {
    if (!needImportDialog_) {
        return;
    }
    // The user went to Export before the reads ended: the chooser waits for Import to come back
    // rather than stand over the Export screen.
    const auto modules = context_.providers.read(appModuleProvider);
    if (modules->module != AppModule::import) {
        subscriptions_.listen(modules, [this, asked = std::make_shared<bool>(false)] {
            if (!*asked && context_.providers.read(appModuleProvider)->module == AppModule::import) {
                *asked = true;
                checkimport();
            }
        });
        return;
    }
    const std::optional<RunningDaw> daw = context_.providers.read(utilityStatesProvider)->daw;
    const ScreenFactories &screens = context_.screens;
    if (daw == RunningDaw::proTools) {
        requireScreen(screens.sessionDialogProToolsBatchImport, "sessionDialogProToolsBatchImport")(this, context_);
    } else if (daw == RunningDaw::none || daw == RunningDaw::both) {
        requireScreen(screens.sessionDialogAll, "sessionDialogAll")(this, context_);
    } else if (daw == RunningDaw::logic) {
        // The list has just been emptied, so Logic's import driver would have nothing to import:
        // the project chooser lets the user pick where the next files go.
        requireScreen(screens.sessionDialogLogicPro, "sessionDialogLogicPro")(this, context_);
    }
}

QCoro::Task<> Home::_ensureFirstRunSettings() {
    if (isPreferencesSet_) {
        co_return;
    }
    // The settings seen are stored as seen even when the screen went meanwhile.
    co_await scope_.guard([](AppContext &context) -> QCoro::Task<> {
        const std::shared_ptr<Preferences> preferences = context.providers.preferences();
        const QString key = QString::fromLatin1(homePreferenceKey::isPreferencesSet);
        if (preferences->getBool(key) != true) {
            co_await requireScreen(context.screens.showSettings, "settings")(context);
            preferences->setValue(key, true);
        }
    }(context_));
    isPreferencesSet_ = true;
    build();
}

QCoro::Task<> Home::dropPaths(QStringList paths) {
    const auto files = context_.providers.read(fileProvider);
    const KnownImportFiles known(*files, context_.providers.read(instrumentNotifierProvider)->tracks);
    const DropResult dropped = addDroppedFiles(paths, *files, known);
    if (const auto presenter = errorPresenterOf(context_).lock(); presenter && !dropped.leftOut.empty()) {
        presenter->present(leftOutText(dropped.leftOut));
    }
    if (dropped.added > 0) {
        build();
    }
    co_await _ensureFirstRunSettings();
}

QCoro::Task<> Home::handleFilePicker() {
    AppContext &context = context_;
    co_await _ensureFirstRunSettings();
    // Files picked for a screen that went are no one's choice.
    const std::optional<QStringList> chosen =
        co_await scope_.guard(fileDialogsOf(context).openFiles(this, audioFileExtensions()));
    if (!chosen) {
        co_return;
    }
    // The list as it is now: the dialog may have stood open while a pass converted files.
    const auto list = context.providers.read(fileProvider);
    const KnownImportFiles known(*list, context.providers.read(instrumentNotifierProvider)->tracks);
    std::vector<InstrumentFile> files;
    for (const QString &path : *chosen) {
        if (!known.isConvertedSource(path)) {
            files.emplace_back(PickedFile{path, QFileInfo(path).fileName()});
        }
    }
    if (files.empty()) {
        co_return;
    }
    list->addFiles(files);
    build();
}

QCoro::Task<> Home::refreshRouting() {
    AppContext &context = context_;
    context.providers.read(sessionInfoProvider)->setChangedSession(false);
    context.providers.read(routeOutputProvider)->routeOutputs.clear();
    if (!context.getOutputs) {
        throw StateError(u"This run cannot read the DAW's outputs"_s);
    }
    co_await context.getOutputs(this);
}

void Home::setDragging(bool dragging) {
    if (isDragging_ == dragging) {
        return;
    }
    isDragging_ = dragging;
    build();
}

void Home::buildAppBar() {
    if (!appBar_.isNull() && appBarReady_ == isServerRunning_) {
        return;
    }
    removeLayer(appBar_);
    // The bar's module controls wait for the local server.
    appBar_ = new ZeltaAppBar(context_, isServerRunning_, false, false, this);
    appBarReady_ = isServerRunning_;
    static_cast<QVBoxLayout *>(layout())->insertWidget(0, appBar_);
}

void Home::buildCallToAction(bool shown) {
    if (shown) {
        refreshEnglishWarning();
    }
    const bool current = !callToAction_.isNull() && callToActionServer_ == isServerRunning_ &&
                         callToActionWarning_ == warnNotEnglish_;
    if (shown && current) {
        return;
    }
    removeLayer(callToAction_);
    if (!shown) {
        return;
    }
    callToActionServer_ = isServerRunning_;
    callToActionWarning_ = warnNotEnglish_;
    callToAction_ = kavrin::buildCallToAction({isServerRunning_, warnNotEnglish_},
                                              [this] { startOwned(scope_, context_, handleFilePicker()); }, workArea_);
    callToAction_->show();
}

void Home::scheduleBuild() { buildSoon_.request(); }

void Home::build() {
    buildAppBar();
    const bool noFiles = context_.providers.read(fileProvider)->files.empty();
    const bool noTracks = context_.providers.read(instrumentNotifierProvider)->tracks.empty();
    const bool empty = noFiles && noTracks;

    keepWhile(skeleton_, empty, [this] { return buildSkeleton(workArea_); });
    keepWhile(dragTint_, isDragging_, [this] { return new DragTint(workArea_); });
    buildCallToAction(noTracks);
    if (!empty && waveForms_.isNull()) {
        auto *list = new WaveForms(context_, workArea_);
        list->onImportMore = [this] { startOwned(scope_, context_, handleFilePicker()); };
        waveForms_ = list;
        waveForms_->show();
    } else if (empty && !waveForms_.isNull()) {
        // At once, not later: a list made again in the same turn takes over the file list's
        // callback, which the old one lets go of as it goes.
        delete waveForms_.data();
    }
    keepWhile(emptyBar_, empty, [this] { return new EmptyImportBar(workArea_); });
    keepWhile(sessionCard_, context_.providers.read(sessionInfoProvider)->changedSession, [this] {
        return new SessionChangedCard(
            [this] { context_.providers.read(sessionInfoProvider)->setChangedSession(false); },
            [this] { startOwned(scope_, context_, refreshRouting()); }, workArea_);
    });
    layoutWorkArea();
}

void Home::layoutWorkArea() {
    const QRect area = workArea_->rect();
    const int barHeight = EmptyImportBar::kHeight + EmptyImportBar::kSeparator;
    // Bottom to top in the order the layers stack.
    for (QWidget *layer : {skeleton_.data(), dragTint_.data(), callToAction_.data(),
                           waveForms_.data(), emptyBar_.data(), sessionCard_.data()}) {
        if (layer != nullptr) {
            layer->raise();
        }
    }
    if (skeleton_) {
        skeleton_->setGeometry(0, 0, area.width(), std::max(0, area.height() - barHeight));
    }
    if (dragTint_) {
        dragTint_->setGeometry(area);
    }
    if (callToAction_) {
        const int width = std::min(area.width(), 480);
        const int height = callToAction_->heightForWidth(width) > 0 ? callToAction_->heightForWidth(width)
                                                                     : callToAction_->sizeHint().height();
        // A third of the window's height down, as in the design.
        const int top = int(window()->height() * 0.33) - workArea_->mapTo(window(), QPoint()).y() -
                        kCallToActionPadding;
        callToAction_->setGeometry((area.width() - width) / 2, std::clamp(top, 0, std::max(0, area.height() - height)),
                                   width, height);
    }
    if (waveForms_) {
        waveForms_->setGeometry(area.adjusted(ZeltaAppBar::kLeadingInset, 0, -ZeltaAppBar::kLeadingInset, 0));
    }
    if (emptyBar_) {
        emptyBar_->setGeometry(0, area.height() - barHeight, area.width(), barHeight);
    }
    if (sessionCard_) {
        const QSize size = sessionCard_->sizeHint();
        sessionCard_->setGeometry(QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2),
                                        size));
    }
}

void Home::refreshEnglishWarning() {
    if (englishCheckRunning_) {
        return;
    }
    englishCheckRunning_ = true;
    scope_.start([](Home *self, AppContext &context) -> QCoro::Task<> {
        std::optional<bool> warn;
        try {
            warn = co_await self->scope_.guard(
                context.providers.read(proToolsLanguageProvider)->shouldWarnProToolsNotEnglish());
        } catch (const std::exception &error) {
            if (!self->englishCheckFailed_) {
                logDebug(u"The Pro Tools language could not be checked: "_s + errorText(error), LogLevel::error);
            }
            self->englishCheckFailed_ = true;
        }
        self->englishCheckRunning_ = false;
        if (warn && *warn != self->warnNotEnglish_) {
            self->warnNotEnglish_ = *warn;
            // The answer may come within the build that asked for it.
            self->scheduleBuild();
        }
    }(this, context_));
}

} // namespace kavrin
