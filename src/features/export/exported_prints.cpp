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

ExportedPrints::ExportedPrints(AppContext &context, bool queueMode, QWidget *parent)
    : QWidget(parent), context_(context), queueMode_(queueMode), state_(liveExportedPrintsState(context)) {
    setObjectName(u"ExportedPrints"_s);
    frame_ = QueueRunFrame::build(this, context, u"exportedPrintsFooter"_s);

    context.providers.watch(exportSessionStateProvider, subscriptions_, [this] { scheduleRebuild(); });
    subscriptions_.listen(state_, [this] { scheduleRebuild(); });
    const bool fresh = !state_->runLive();
    page_ = state_->attachPage({
        .showFailure = [this](const QString &text) {
            showSnackBar(this, SnackBar{.text = text, .background = appTheme(this).errorRed}, clockOf(context_));
        },
        .dawView = [this] { return dawViewOf(context_, this); },
    });
    rebuild();
    if (fresh) {
        state_->startBatchBouncerSoon();
    }
}

ExportedPrints::~ExportedPrints() {
    state_->leavePage(page_);
}

void ExportedPrints::scheduleRebuild() { rebuildSoon_.request(); }

void ExportedPrints::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeShade();
}

void ExportedPrints::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeShade();
}

void ExportedPrints::placeShade() {
    const PrintRunView &run = state_->view();
    const bool working = std::any_of(run.printStates.begin(), run.printStates.end(),
                                     [](const PrintStates &state) { return !state.done; });
    const bool shown = !InShell::of(this) && working && !run.stopped;
    frame_.placeShade(this, shown);
}

void ExportedPrints::rebuild() {
    buildCards();
    buildFooter();
    frame_.showBuilt();
    placeShade();
}

void ExportedPrints::buildCards() {
    frame_.clearCards();
    const auto queue = context_.providers.read(exportSessionStateProvider);
    for (int index = 0; index < int(queue->sessions.size()); ++index) {
        auto *card = new BatchSessionCard(context_, index, queue->sessions[std::size_t(index)], state_->view(),
                                          [state = state_, index] { state->toggleExpanded(index); }, frame_.cardsHost);
        frame_.cards->addWidget(card);
    }
    frame_.cards->addStretch(1);
}

void ExportedPrints::buildFooter() {
    const PrintRunView &view = state_->view();
    const ExportedPrintsFooter footer =
        exportedPrintsFooter(view.printStates, view.stopped, !state_->runLive() && !view.failedSessions.empty());
    QueueFooter contents{.ring = footer.ring,
                         .status = footer.status,
                         .statusColor = appTheme(this).secondaryLabel,
                         .back = [this] { pressBack(); },
                         .primaryButton = footer.primaryButton};
    contents.choosePrimaryAction(u"Resume printing"_s, state_->runLive(), [this] { pressStartNew(); },
                                 [state = state_] { state->resumePrinting(); },
                                 [state = state_] { state->stopPrinting(); });
    frame_.buildFooter(contents);
}

void ExportedPrints::pressBack() {
    Navigator *navigator = navigatorOf(this);
    if (navigator != nullptr && navigator->pop()) {
        state_->leavePage(page_);
    }
}

void ExportedPrints::pressStartNew() {
    if (state_->runLive()) {
        return;
    }
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    state_->leavePage(page_);
    providers.read(sessionInfoProvider)->setChangedSession(false);
    providers.read(routeOutputProvider)->routeOutputsExport.clear();
    const auto data = providers.read(exportProvider);
    data->sessionTracks.clear();
    data->clearPrintsQuietly();
    providers.read(exportSessionStateProvider)->clearSessions();
    openExportSession(context);
}

} // namespace kavrin
