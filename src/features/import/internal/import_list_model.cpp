/*
 * Carries out the Import list's actions on stores shared with the rest of the app. Tracks, files,
 * classes, routing and session live in notifiers obtained once from the providers; the model
 * itself mainly tracks the current press, the naming rows in flight and the hold on the bar. Row
 * actions look a track up by key, change it in place and notify listeners. Slower work runs in
 * coroutines started or guarded through the scope, which must not touch the model once it has
 * gone. The two bar actions exclude each other through a shared hold.
 */
#include "features/import/internal/import_list_model.h"

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/daw_detection.h"
#include "engines/services/supabase_client.h"
#include "features/kit/session_import_builder.h"
#include "state/file_notifier.h"
#include "state/instrument_class_notifier.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/utility_states.h"
#include "ui/shell/app_context.h"

#include <QScopeGuard>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

std::shared_ptr<ImportListModel> ImportListModel::create(AppContext &context) {
    // The constructor is private, so make_shared could not call it.
    std::shared_ptr<ImportListModel> model(new ImportListModel(context));
    model->self_ = model;
    return model;
}

// The context is kept by reference and must outlive the model, while the notifiers are held by
// shared pointers.
ImportListModel::ImportListModel(AppContext &context) : context_(context) {
    ProviderContainer &providers = context_.providers;
    instruments_ = providers.read(instrumentNotifierProvider);
    instrumentClasses_ = providers.read(instrumentProvider);
    files_ = providers.read(fileProvider);
    flow_ = providers.read(importStateFlowProvider);
    routes_ = providers.read(routeOutputProvider);
    session_ = providers.read(sessionInfoProvider);
}

ImportListModel::~ImportListModel() = default;

const InstrumentNotifier::Tracks &ImportListModel::tracks() const { return instruments_->tracks; }

// The index holds only until the list next changes, so callers keep keys and look the position up
// when they need it. An unknown key gives -1.
int ImportListModel::indexOf(quint64 key) const {
    const auto &tracks = instruments_->tracks;
    const auto found = std::find_if(tracks.begin(), tracks.end(), [&](const auto &track) { return track->key == key; });
    return found == tracks.end() ? -1 : int(found - tracks.begin());
}

// The returned pointer keeps the track alive even if it leaves the list meanwhile.
std::shared_ptr<Instrument> ImportListModel::trackOf(quint64 key) const {
    const int index = indexOf(key);
    return index < 0 ? nullptr : instruments_->tracks[std::size_t(index)];
}

ImportListModel::Bar ImportListModel::bar(bool isClassifying, bool isConvertingToMono) const {
    const auto &tracks = instruments_->tracks;
    const bool anyProcessed =
        std::any_of(tracks.begin(), tracks.end(), [](const auto &track) { return track->processed; });
    // The bar appears as soon as there are files, even before the first track exists. Active
    // routing hides "Add to queue" whatever its enabled value.
    return {
        .shown = !tracks.empty() || !files_->files.empty(),
        .status = importBarStatus(isClassifying, isConvertingToMono, tracks, files_->files.size()),
        .buttons = {
            .addToQueueShown = !routes_->isRoutingActive,
            .addToQueueEnabled = addToQueueEnabled(tracks, isClassifying, isConvertingToMono),
            .main = mainButtonState({.anyProcessed = anyProcessed,
                                     .sessionOpen = isSessionOpen(session_->sessionName),
                                     .sessionLoading = session_->loading,
                                     .routing = routes_->isRoutingActive,
                                     .isClassifying = isClassifying,
                                     .isConvertingToMono = isConvertingToMono}),
        },
    };
}

// The loop walks a copy of the track list because cancelRename notifies, and a listener could
// change the list during the walk.
void ImportListModel::press(quint64 key) {
    // A press outside the rename field cancels it; rows take no focus, so the field would not hear.
    for (const auto &track : InstrumentNotifier::Tracks(instruments_->tracks)) {
        if (track->selected) {
            cancelRename(track->key);
        }
    }
    pressedKey_ = key;
    pressWasLong_ = false;
    // Each press and each release takes a new number, which retires older timers. A press numbered
    // 1 and released early moves the count to 2, so its timer wakes, finds 1 is not 2, and does
    // nothing, even if the same row has been pressed again.
    const int pressed = ++pressCount_;
    // The lambda captures nothing and receives what it needs as parameters, which are copied into
    // the coroutine's frame. Captures would live in the temporary closure and be gone after the
    // first suspension.
    scope_.start([](ImportListModel *self, Clock &clock, CancellationToken owned, quint64 key, int pressed) -> QCoro::Task<> {
        co_await clock.delay(longPressTime, owned);
        // Has to come before the first use of self, since the model may have been destroyed during
        // the delay.
        owned.throwIfCancellationRequested("The track list has closed.");
        if (self->pressCount_ != pressed || self->pressedKey_ != key) {
            co_return;
        }
        self->pressWasLong_ = true;
        // The position is looked up now, not at press time, because rows may have moved in the
        // meantime.
        applyRowTap(self->instruments_->tracks, self->indexOf(key), RowTap::longPress);
        self->changed();
    }(this, clockOf(context_), scope_.token(), key, pressed));
}

void ImportListModel::release(quint64 key, Qt::KeyboardModifiers modifiers) {
    // Read before the press is cleared below. It is true only for the row whose long press has
    // already acted, so that its release is not also taken as a tap.
    const bool wasLong = pressWasLong_ && pressedKey_ == key;
    pressedKey_ = 0;
    ++pressCount_;
    if (wasLong) {
        return;
    }
    applyRowTap(instruments_->tracks, indexOf(key), rowTapOf(modifiers));
    changed();
}

void ImportListModel::tapEmptySpace() {
    for (const auto &track : instruments_->tracks) {
        // Ends rename mode as Escape does: what was typed is dropped.
        if (track->selected) {
            track->nameText = track->name;
        }
        // Two separate states are cleared here: the `selected` field marks rename mode, while
        // setIsSelected handles the row's selection.
        track->selected = false;
        track->setIsSelected(false);
    }
    changed();
}

void ImportListModel::undo() {
    if (anyInRenameMode(instruments_->tracks)) {
        return;
    }
    // Listeners are told only when handleCmdZ returns true.
    if (handleCmdZ(*instruments_, instrumentClasses_->instruments)) {
        changed();
    }
}

void ImportListModel::selectAll() {
    handleCmdA(instruments_->tracks);
    changed();
}

void ImportListModel::startRename(quint64 key) {
    for (const auto &track : instruments_->tracks) {
        // Assigning the comparison also takes the other tracks out of rename mode; a key that is
        // not in the list leaves none in it.
        track->selected = track->key == key;
    }
    changed();
}

void ImportListModel::markForRename(quint64 key) {
    if (const auto track = trackOf(key)) {
        // Other tracks keep their rename mode, so several can be in it at once, unlike after
        // startRename.
        track->selected = true;
        changed();
    }
}

bool ImportListModel::commitRename(quint64 key, const QString &typed) {
    const auto track = trackOf(key);
    if (!track) {
        return false;
    }
    // The naming row uses the name returned here, which need not be the typed text, together with
    // the track's oldName as it stands after the commit. The row is sent in the background, so a
    // true result does not mean the backend has saved it.
    const QString name = commitRenameEnter(*instruments_, track, typed);
    changed();
    sendNamingRow(track->oldName, name);
    return true;
}

std::optional<quint64> ImportListModel::commitAndMove(quint64 key, const QString &typed, int step) {
    const auto track = trackOf(key);
    if (!track) {
        return std::nullopt;
    }
    const QString name = commitField(*instruments_, track, typed);
    sendNamingRow(track->oldName, name);
    // The target may fall outside the list on either side. With three tracks, a step of 1 from
    // index 2 gives 3, so no key is returned and the track just leaves rename mode; a step of -1
    // from index 1 gives 0, and that track takes over.
    const int to = indexOf(key) + step;
    const auto &tracks = instruments_->tracks;
    std::optional<quint64> next;
    if (to >= 0 && to < int(tracks.size())) {
        for (int i = 0; i < int(tracks.size()); ++i) {
            tracks[std::size_t(i)]->selected = i == to;
        }
        next = tracks[std::size_t(to)]->key;
    } else {
        track->selected = false;
    }
    changed();
    return next;
}

bool ImportListModel::cancelRename(quint64 key) {
    const auto track = trackOf(key);
    // Returning before the notification means nothing is redrawn when there was no rename to
    // cancel.
    if (!track || !track->selected) {
        return false;
    }
    track->nameText = track->name;
    track->selected = false;
    changed();
    return true;
}

// The names are taken by value because the coroutine may outlast its caller's strings.
QCoro::Task<> ImportListModel::insertNamingRow(QString oldName, QString newName) {
    SupabaseClient &backend = backendOf(context_);
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    const auto &session = backend.currentSession();
    // The field is an explicit null when nobody is signed in or the user has no email.
    row["who"] = session && session->user.email ? nlohmann::ordered_json(*session->user.email)
                                                : nlohmann::ordered_json(nullptr);
    row["old_name"] = oldName;
    row["new_name"] = newName;
    const std::shared_ptr<int> inFlight = namingInFlight_;
    ++*inFlight;
    // The guard lowers the count however the insert ends, by success, an exception or the frame
    // being destroyed, so the in-flight number can't stick. It captures the counter rather than
    // the model.
    const auto done = qScopeGuard([inFlight] { --*inFlight; });
    co_await backend.insert(u"naming"_s, std::move(row));
}

void ImportListModel::sendNamingRow(QString oldName, QString newName) {
    // The list is shown again whether or not the backend took the row.
    scope_.start([](ImportListModel *self, CancellationToken owned, QString oldName, QString name) -> QCoro::Task<> {
        try {
            // A cancellation is caught apart from other errors and passed on, so it is neither
            // logged as a failed save nor followed by a call on a model that may be gone. Other
            // errors are only logged, and the rename stays.
            co_await whileOwned(owned, self->insertNamingRow(oldName, name));
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            logDebug(u"Naming row for %1 not saved: %2"_s.arg(oldName, errorText(error)), LogLevel::error);
        }
        self->changed();
    }(this, scope_.token(), std::move(oldName), std::move(newName)));
}

TrackMenuEntries ImportListModel::menuEntries() const {
    return buildTrackMenuEntries(instruments_->tracks, instrumentClasses_->instruments);
}

const std::vector<InstrumentClass> &ImportListModel::classes() const { return instrumentClasses_->instruments; }

void ImportListModel::keepOriginalNames(quint64 key, TrackMenuKind kind) {
    const auto track = trackOf(key);
    if (!track) {
        return;
    }
    // The renames run to their end even if the list goes meanwhile; each later naming row is
    // then called off before it reaches the gone model.
    scope_.start([](ImportListModel *self, CancellationToken owned, std::shared_ptr<Instrument> track,
                    TrackMenuKind kind) -> QCoro::Task<> {
        // The namespace is spelled out because the member of the same name would otherwise hide
        // the free function.
        co_await whileOwned(owned, kavrin::keepOriginalNames(
            self->instruments_, track, kind, [self, owned](QString oldName, QString newName) -> QCoro::Task<> {
                owned.throwIfCancellationRequested("The track list has closed.");
                co_await whileOwned(owned, self->insertNamingRow(std::move(oldName), std::move(newName)));
            }));
        self->changed();
    }(this, scope_.token(), track, kind));
}

void ImportListModel::changeCategory(quint64 key, int classIndex) {
    const auto track = trackOf(key);
    const auto &classes = instrumentClasses_->instruments;
    // The index comes from outside and is checked against the current classes; an index out of
    // range or a missing track changes nothing.
    if (track && classIndex >= 0 && classIndex < int(classes.size())) {
        kavrin::changeCategory(*instruments_, track, classes[std::size_t(classIndex)], classes);
        changed();
    }
}

void ImportListModel::deleteTracks(quint64 key) {
    // The local pointer keeps the track alive while the deletion takes it out of the stores.
    if (const auto track = trackOf(key)) {
        deleteSelectedTracks(*instruments_, *files_, track);
        changed();
    }
}

// Returns a token that marks a bar action as running, or null if one already is. Only a weak
// pointer stays here, so the action ends when the last holder lets go and no explicit reset is
// needed, even after an exception.
std::shared_ptr<void> ImportListModel::beginBarAction() {
    if (!barAction_.expired()) {
        return nullptr;
    }
    auto hold = std::make_shared<char>();
    barAction_ = hold;
    return hold;
}

QCoro::Task<ImportListModel::MainStep> ImportListModel::runMain(bool isConvertingToMono) {
    // Classification is read as it stands now, the conversion as the list last saw it.
    if (!barAction_.expired() || flow_->isClassifying || isConvertingToMono || session_->loading) {
        co_return MainStep{};
    }
    // Nothing suspends between the check above and this line, so a second press can't slip in. The
    // hold travels in the returned step, and the bar stays blocked until the caller drops it.
    MainStep step{.hold = beginBarAction()};
    AppContext &context = context_;
    if (routes_->isRoutingActive) {
        // The outputs are read only if there are none yet; otherwise the routing page opens at
        // once.
        if (routes_->routeOutputs.empty() || !routes_->hasOuts()) {
            // getOutputs shows its own failures over the screen; the routing page opens anyway.
            try {
                co_await scope_.guard(screen_.readOutputs ? screen_.readOutputs()
                                                          : requireService(context.getOutputs, "getOutputs")(nullptr));
            } catch (const CancelledError &) {
                throw;
            } catch (const std::exception &) {
            }
        }
        step.next = Next::routingPage;
        co_return step;
    }

    ProviderContainer &providers = context.providers;
    // The result is dropped here; the choice of page below reads the DAW from the utility states
    // once queueing is over.
    co_await scope_.guard(getRunningDaw(providers));
    try {
        co_await scope_.guard(queueSessionImport(context));
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        // A queueing failure is reported but does not stop the step, so a page can still be chosen
        // afterwards.
        if (screen_.showQueueFailure) {
            screen_.showQueueFailure(error);
        } else {
            showQueueFailure(nullptr, context, error);
        }
    }
    // One DAW leads to the queue page, while none or both lead to the chooser. An empty optional
    // matches neither branch, so the step stays at nothing and opens no page.
    const std::optional<RunningDaw> daw = providers.read(utilityStatesProvider)->daw;
    if (daw == RunningDaw::proTools || daw == RunningDaw::logic) {
        step.next = Next::queuePage;
    } else if (daw == RunningDaw::none || daw == RunningDaw::both) {
        step.next = Next::sessionChooser;
    }
    co_return step;
}

QCoro::Task<> ImportListModel::addToQueue() {
    if (!barAction_.expired() || !addToQueueEnabled(instruments_->tracks, flow_->isClassifying, flow_->isConvertingToMono)) {
        co_return;
    }
    // Kept as a local until the coroutine finishes, so both buttons stay blocked through the
    // event, the queueing and the fresh start.
    const std::shared_ptr<void> hold = beginBarAction();
    AppContext &context = context_;
    if (context.backend != nullptr && context.backend->currentSession()) {
        // The event is optional: its failure is swallowed and queueing goes on, but a cancellation
        // still ends the action.
        try {
            co_await scope_.guard(requireService(context.sessions.sendBrevoEvent, "sendBrevoEvent")(
                context.backend->currentSession()->accessToken, u"import_add_to_queue_clicked"_s));
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &) {
        }
    }
    // The queueing task is handed over so that the receiver can await it before starting afresh.
    // Unlike in runMain, an error from here is not caught and reaches whoever awaits this
    // coroutine.
    co_await scope_.guard(screen_.queueAndStartAfresh ? screen_.queueAndStartAfresh(queueSessionImport(context))
                                                      : addToQueueFrom(nullptr, context, queueSessionImport(context), {}));
}

} // namespace kavrin
