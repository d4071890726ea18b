/*
 * Lays out the routing page's button row and runs its two queueing actions. Both build a session
 * record through queueRoutedSession and share running_, so either one blocks the other while it
 * runs. addToQueue first tries to send an event, then hands the queueing to addToQueueFrom;
 * importSession queues by itself and then opens the batch import page. Presses are started in
 * scope_, and refresh decides from the tracks whether "Add to queue" can be pressed.
 */
#include "features/routing/internal/routing_action_buttons.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/services/supabase_client.h"
#include "features/kit/clear_session.h"
#include "features/kit/multi_import.h"
#include "features/kit/session_import_builder.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Builds the record for `daw` with the routing page's trace and queues it.
QCoro::Task<> queueRoutedSession(AppContext &context, Daw daw) {
    // The record is complete before the queue is touched, so a build that throws adds nothing.
    ZeltaSessionImport record = co_await buildSessionImport(context, daw, true);
    context.providers.read(importSessionStateProvider)->addSession(std::move(record));
}

} // namespace

RoutingActionButtons::RoutingActionButtons(AppContext &context, QWidget *parent)
    : QWidget(parent), context_(context) {
    setObjectName(u"RoutingActionButtons"_s);
    setFixedHeight(kHeight);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(20, 0, 20, 0);
    line->setSpacing(10);
    previous_ = new ZeltaTextButton(u"Previous: import tracks"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                    [this] { openImportSession(context_); }, this);
    previous_->setIcon(lineIcon(LineIcon::backArrow, ZeltaTextButton::kIconSize, Qt::white));
    clear_ = new ZeltaTextButton(u"Clear"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                 [this] { clearSession(this, context_); }, this);
    // Made without a press handler; refresh sets it at the end of the constructor, once the button
    // exists.
    addToQueue_ = new ZeltaTextButton(u"Add to queue"_s, ZeltaTextButtonVariant::secondary, Sizes::md, {}, this);
    import_ = new ZeltaTextButton(u"Import"_s, ZeltaTextButtonVariant::primary, Sizes::md,
                                  [this] { startOwned(scope_, context_, importSession()); }, this);
    line->addWidget(previous_);
    line->addStretch();
    line->addWidget(clear_);
    line->addWidget(addToQueue_);
    line->addWidget(import_);
    refresh();
}

void RoutingActionButtons::refresh() {
    const auto &tracks = context_.providers.read(instrumentNotifierProvider)->tracks;
    // An empty track list counts as nothing processed.
    const bool anyProcessed = std::any_of(tracks.begin(), tracks.end(), [](const auto &track) { return track->processed; });
    // Look and handler change together, so a button drawn as disabled also has nothing to run.
    addToQueue_->setVariant(anyProcessed ? ZeltaTextButtonVariant::secondary : ZeltaTextButtonVariant::disabled);
    addToQueue_->setOnPressed(anyProcessed ? std::function<void()>([this] { startOwned(scope_, context_, addToQueue()); })
                                           : std::function<void()>());
}

QCoro::Task<> RoutingActionButtons::addToQueue() {
    if (!running_.expired()) {
        co_return;
    }
    // The coroutine holds the only strong pointer and running_ just watches it. A return, an
    // exception or the coroutine's destruction therefore lets the next press through without any
    // reset code.
    const auto running = std::make_shared<char>();
    running_ = running;
    AppContext &context = context_;

    SupabaseClient *backend = context.backend;
    try {
        if (backend == nullptr || !backend->currentSession()) {
            // Thrown inside the try so that a missing backend or session ends like a failed send:
            // it is logged and the queueing goes on.
            throw StateError(u"No session to send the event with"_s);
        }
        co_await scope_.guard(requireService(context.sessions.sendBrevoEvent, "sendBrevoEvent")(
            backend->currentSession()->accessToken, u"import_add_to_queue_clicked"_s));
    } catch (const CancelledError &) {
        // Cancellation is no failed event: passing it on stops the action here, before anything is
        // queued.
        throw;
    } catch (const std::exception &) {
        logDebug(u"Error event"_s);
    }

    // Read after the wait for the event, so the DAW is the one known now, not the one at the time
    // of the press.
    const auto utility = context.providers.read(utilityStatesProvider);
    co_await scope_.guard(
        addToQueueFrom(this, context, queueRoutedSession(context, queuedDaw(utility->daw, utility->currentDaw)),
                       scope_.token()));
}

QCoro::Task<> RoutingActionButtons::importSession() {
    if (!running_.expired()) {
        co_return;
    }
    const auto running = std::make_shared<char>();
    running_ = running;
    AppContext &context = context_;

    const std::optional<RunningDaw> daw = context.providers.read(utilityStatesProvider)->daw;
    // An unset value equals neither of these, so it doesn't open the chooser but ends at the next
    // check.
    if (daw == RunningDaw::none || daw == RunningDaw::both) {
        // The chooser returns once it is up; nothing is queued.
        requireScreen(context.screens.sessionDialogAll, "sessionDialogAll")(this, context);
        co_return;
    }
    // Past this point only Pro Tools and Logic are left, which is why the choice below needs just
    // one comparison.
    if (daw != RunningDaw::proTools && daw != RunningDaw::logic) {
        co_return;
    }
    try {
        co_await scope_.guard(
            queueRoutedSession(context, daw == RunningDaw::proTools ? Daw::protools : Daw::logicpro));
        logDebug(u"DEBUG SESSION CREATE DIALOG (Import): Session added to queue successfully"_s);
    } catch (const CancelledError &) {
        // Passed on so that a cancelled action neither shows a failure nor opens a page over a
        // widget that may be gone.
        throw;
    } catch (const std::exception &error) {
        logDebug(u"ERROR: Failed to add session to import queue: "_s + errorText(error));
        // Said on screen as the Import screen's main button says it: the page below would
        // otherwise look like an import under way.
        showQueueFailure(this, context, error);
    }
    // Reached after a failed queueing too, so the batch page opens either way. Without a navigator
    // around this widget nothing is pushed.
    if (Navigator *navigator = navigatorOf(this)) {
        navigator->push(new MultiImport(context));
    }
}

} // namespace kavrin
