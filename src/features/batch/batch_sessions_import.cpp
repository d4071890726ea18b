/*
 * Supplies the import queue to the generic queue panel: its rows, the page that imports all
 * sessions, the recall of one session into the track list, and deletes that are confirmed in a
 * snack bar. The driver reads the import session store on each call and runs its coroutines in a
 * task scope that goes with the panel. A recall waits only for the session to open; after that it
 * replaces files, tracks, routes, preferences and session info in one uninterrupted run and opens
 * the Import screen last.
 */
#include "features/batch/batch_sessions_import.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "features/batch/internal/queue_recall.h"
#include "features/kit/known_import_files.h"
#include "models/batch/zelta_session.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/shell/session_services.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr std::chrono::seconds kDeletedShownFor{2};

// `owned` is the panel's: the wait ends once the panel went.
QCoro::Task<> importAllFrom(QWidget *panel, BatchNeeds needs, CancellationToken owned) {
    Navigator *navigator = navigatorOf(panel);
    // Checked before the page is made: the page has no parent until it is pushed, so without a
    // navigator nobody would own it.
    if (navigator == nullptr) {
        co_return;
    }
    QWidget *page = needs.importQueuePage();
    navigator->push(page);
    co_await waitForRouteLeft(page, owned);
}

// `owned` is the panel's: once it went, the recall stops at its next wait and touches nothing of it.
QCoro::Task<> recallSession(QWidget *panel, BatchNeeds needs, ZeltaSessionImport entry, CancellationToken owned) {
    ProviderContainer &providers = needs.providers;
    startRecalling(needs);
    std::exception_ptr failure;
    try {
        // Comes before anything is cleared, so if the session can't be opened the current track
        // list stays as it was.
        co_await whileOwned(owned, openQueuedSession(needs.sessions, entry.sessionPath, entry.sessionName, entry.daw,
                                                     WhenShown::openAgain));
        providers.read(fileProvider)->clearFiles();
        const MultiTrackImportData &data = entry.data;
        // A copy, since it is moved into the store below while the entry stays whole.
        std::vector<RouteOutput> routes = entry.routeOutputs;
        if (routes.empty()) {
            logDebug(u"No route outputs to recall for "_s + entry.sessionName, LogLevel::info);
        }
        const auto instruments = providers.read(instrumentNotifierProvider);
        instruments->clearInstruments();
        const auto routeOutputs = providers.read(routeOutputProvider);
        // An entry without outputs leaves those already in the store in place instead of emptying
        // them.
        if (!routes.empty()) {
            routeOutputs->routeOutputs = std::move(routes);
        }
        // A session queued with a converted track and a second track of its source gets one.
        KnownImportFiles known;
        // Tracks are admitted in queue order, so the first of two that share a source is kept:
        // with three queued tracks, the third from the first one's file, two are added and the
        // third is logged.
        for (const auto &track : data.tracks) {
            if (known.admit(*track)) {
                // The list's own copy: nothing done in it reaches the queued entry.
                instruments->addInstrument(track->copy());
            } else {
                logDebug(u"Recall of "_s + entry.sessionName + u": a second track of one file left out: "_s +
                             track->name,
                         LogLevel::info);
            }
        }
        Preferences &preferences = *providers.preferences();
        // The three switches queued with the session go into the preferences. The setters that
        // follow are given false whatever the entry holds.
        preferences.setValue(u"isStripSilenceActive"_s, data.stripSilence);
        preferences.setValue(u"moveTracks"_s, data.moveTracks);
        preferences.setValue(u"isRoutingActive"_s, data.routing);
        instruments->setStripSilenceActive(false);
        routeOutputs->setRoutingActive(false);
        routeOutputs->setMoveTracksToFolder(false);
        const auto session = providers.read(sessionInfoProvider);
        session->setSessionName(entry.sessionName);
        session->setSessionPath(entry.sessionPath);
        // Must stay last: the Import screen opened here finds the tracks, outputs, preferences and
        // session name already set.
        needs.openImportSession();
    } catch (...) {
        // Kept for finishRecall, so that the recalling flag is cleared first on every way out.
        failure = std::current_exception();
    }
    clearRecallingLater(needs);
    finishRecall(panel, needs, u"DEBUG IMPORT RECALL ERROR: "_s, failure);
}

// The import queue: the import session store, "Import all", a recall into the track list; a
// delete says in a snack bar what went.
class ImportQueueDriver : public QueuePanelDriver {
public:
    explicit ImportQueueDriver(BatchNeeds needs) : needs_(std::move(needs)) {}

    QString actionLabel() const override { return u"Import all"_s; }

    void watch(Subscriptions &subscriptions, std::function<void()> changed) override {
        needs_.providers.watch(importSessionStateProvider, subscriptions, std::move(changed));
    }

    int queueLength() const override { return int(queue()->sessions.size()); }

    // Returned without a parent for the caller to take over; `index` must be below queueLength().
    QWidget *rowContent(int index, const AppleHigTheme &colors) override {
        const ZeltaSessionImport &session = queue()->sessions.at(index);
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto *name = new ElidedLabel(session.sessionName, content);
        name->setObjectName(u"sessionName"_s);
        name->setFont(zeltaFont(13));
        column->addWidget(name);
        // Counts the tracks as queued. A recall may list fewer, since it leaves out a second track
        // of one file.
        auto *tracks = new QLabel(QString::number(session.data.tracks.size()) + u" tracks"_s, content);
        tracks->setObjectName(u"trackCount"_s);
        tracks->setFont(zeltaFont(11));
        QPalette palette = tracks->palette();
        palette.setColor(QPalette::WindowText, colors.tertiaryLabel);
        tracks->setPalette(palette);
        column->addWidget(tracks);
        return content;
    }

    // `needs_` is copied into the coroutine, which therefore doesn't read the driver's members
    // after a wait.
    void act(QueuePanel &panel) override { startOwned(scope_, needs_.errorPresenter, importAllFrom(&panel, needs_, scope_.token())); }

    void deleteAll(QueuePanel &panel) override {
        queue()->clearSessions();
        showSnackBar(&panel, SnackBar{u"All import sessions cleared"_s, kDeletedShownFor, themeOf(&panel).primary},
                     needs_.clock);
    }

    void recall(QueuePanel &panel, int index) override {
        const auto &sessions = queue()->sessions;
        // A row can outlive its entry for a moment, so an index outside the queue does nothing.
        if (index < 0 || index >= int(sessions.size())) {
            return;
        }
        startOwned(scope_, needs_.errorPresenter, recallSession(&panel, needs_, sessions[index], scope_.token()));
    }

    void deleteAt(QueuePanel &panel, int index) override {
        // Holds the store for the whole method; `this->` is needed because the local has the
        // method's name.
        const auto queue = this->queue();
        if (index < 0 || index >= int(queue->sessions.size())) {
            return;
        }
        // Copied before the removal, as a reference into the list would no longer name this
        // session afterwards.
        const QString name = queue->sessions[index].sessionName;
        queue->removeAt(index);
        showSnackBar(&panel, SnackBar{u"Deleted session: "_s + name, kDeletedShownFor, themeOf(&panel).primary},
                     needs_.clock);
    }

private:
    std::shared_ptr<ImportSessionStateNotifier> queue() const {
        return needs_.providers.read(importSessionStateProvider);
    }

    BatchNeeds needs_;
    // "Import all": it goes with the panel.
    TaskScope scope_;
};

} // namespace

BatchSessionsImport::BatchSessionsImport(BatchNeeds needs, QWidget *parent)
    : QueuePanel(std::make_unique<ImportQueueDriver>(needs), needs.clock, parent), needs_(std::move(needs)) {
    setObjectName(u"batchSessionsImport"_s);
}

// Passes an empty token instead of the driver's, so this wait isn't tied to the driver's scope;
// the caller awaits the task itself and learns when the import page has been left.
QCoro::Task<> BatchSessionsImport::importAll() { return importAllFrom(this, needs_, {}); }

} // namespace kavrin
