/*
 * Connects the print queue to the shared queue page: a driver turns the export session store and
 * the run's state into cards, a footer and actions, and the page class hands that driver to its
 * base. A change in either source calls the page's callback; clicks go the other way, into the run
 * state (stop, resume, expand) or into startNew. The run state is shared, so it can outlive the
 * page that shows it. leave needs the number that attach returned, so attach has to come first.
 */
#include "features/export/exported_prints.h"

#include "features/export/internal/batch_session_card.h"
#include "features/export/internal/print_run.h"
#include "models/export/export_data_model.h"
#include "state/providers.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/in_shell.h"
#include "ui/shell/navigator.h"
#include "ui/shell/queue_run_frame.h"
#include "ui/shell/sidebar.h"
#include "ui/shell/snack_bar.h"
#include "ui/shell/widget_daw_view.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The print queue: the export session store, the print run and its print states.
class PrintQueueDriver : public QueuePageDriver {
public:
    // fresh_ asks the member state_, as the parameter has been moved from by then; state_ must
    // stay declared before fresh_.
    PrintQueueDriver(AppContext &context, std::shared_ptr<ExportedPrintsState> state)
        : context_(context), state_(std::move(state)), fresh_(!state_->runLive()) {}

    QString pageName() const override { return u"ExportedPrints"_s; }
    QString footerName() const override { return u"exportedPrintsFooter"_s; }

    void watch(Subscriptions &subscriptions, std::function<void()> changed) override {
        // The callback is copied here and moved into the second subscription, so these two lines
        // cannot change places.
        context_.providers.watch(exportSessionStateProvider, subscriptions, changed);
        subscriptions.listen(state_, std::move(changed));
    }

    void attach(QWidget *page, std::function<void(const QString &)> showFailure) override {
        // The dawView callback holds the driver and the page as plain pointers, so it may run only
        // while both live.
        page_ = state_->attachPage({
            .showFailure = std::move(showFailure),
            .dawView = [this, page] { return dawViewOf(context_, page); },
        });
    }

    // A page made while a run goes watches that run.
    void start(QWidget *) override {
        // Decided when the driver was made, not now: a run that has ended since then is not
        // started again by this page.
        if (fresh_) {
            state_->startBatchBouncerSoon();
        }
    }

    bool working() const override {
        const PrintRunView &run = state_->view();
        // No print states at all count as not working, and a stopped run does too, even with
        // prints left to do.
        const bool working = std::any_of(run.printStates.begin(), run.printStates.end(),
                                         [](const PrintStates &state) { return !state.done; });
        return working && !run.stopped;
    }

    int queueLength() const override { return int(queue()->sessions.size()); }

    QWidget *card(QueuePage &, int index, QWidget *host) override {
        // The toggle shares the run state instead of pointing at the driver, so it stays valid
        // however long the card lives.
        return new BatchSessionCard(context_, index, queue()->sessions[std::size_t(index)], state_->view(),
                                    [state = state_, index] { state->toggleExpanded(index); }, host);
    }

    QueueFooter footer(const AppleHigTheme &colors, std::function<void()> startNew) const override {
        const PrintRunView &view = state_->view();
        // Failed sessions are reported to the footer only once the run is no longer live.
        const ExportedPrintsFooter footer =
            exportedPrintsFooter(view.printStates, view.stopped, !state_->runLive() && !view.failedSessions.empty());
        QueueFooter contents{.ring = footer.ring,
                             .status = footer.status,
                             .statusColor = colors.secondaryLabel,
                             .primaryButton = footer.primaryButton};
        contents.choosePrimaryAction(u"Resume printing"_s, state_->runLive(), std::move(startNew),
                                     [state = state_] { state->resumePrinting(); },
                                     [state = state_] { state->stopPrinting(); });
        return contents;
    }

    bool runLive() const override { return state_->runLive(); }

    void leave(const QWidget *) override { state_->leavePage(page_); }

    void startNew(QWidget *) override {
        AppContext &context = context_;
        ProviderContainer &providers = context.providers;
        // Routes, tracks, prints and the queue are emptied before the export session opens, so
        // that it does not start with the old ones.
        providers.read(routeOutputProvider)->routeOutputsExport.clear();
        const auto data = providers.read(exportProvider);
        data->sessionTracks.clear();
        data->clearPrintsQuietly();
        providers.read(exportSessionStateProvider)->clearSessions();
        openExportSession(context);
    }

private:
    std::shared_ptr<ExportSessionStateNotifier> queue() const {
        return context_.providers.read(exportSessionStateProvider);
    }

    AppContext &context_;
    std::shared_ptr<ExportedPrintsState> state_;
    // How the run tells this page apart from one that followed it.
    int page_ = 0;
    // No run went when the page came: the page starts its own.
    bool fresh_;
};

} // namespace

ExportedPrints::ExportedPrints(AppContext &context, bool queueMode, QWidget *parent)
    : ExportedPrints(context, queueMode, liveExportedPrintsState(context), parent) {}

ExportedPrints::ExportedPrints(AppContext &context, bool queueMode, std::shared_ptr<ExportedPrintsState> state,
                               QWidget *parent)
    : QueuePage(context, std::make_unique<PrintQueueDriver>(context, state), parent), queueMode_(queueMode),
      state_(std::move(state)) {}

} // namespace kavrin
