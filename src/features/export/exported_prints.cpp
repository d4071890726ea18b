#include "features/export/exported_prints.h"

#include "core/models/export/export_data_model.h"
#include "features/export/batch_session_card.h"
#include "features/export/print_run.h"
#include "shared/controls/zelta_spinner.h"
#include "shared/controls/zelta_text_button.h"
#include "shared/shell/app_context.h"
#include "shared/shell/app_shell.h"
#include "shared/shell/in_shell.h"
#include "shared/shell/navigator.h"
#include "shared/shell/sidebar.h"
#include "shared/shell/zelta_app_bar.h"
#include "shared/theme/zelta_font.h"
#include "shared/theme/zelta_theme.h"
#include "state/providers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The translucent shade over the sidebar; it takes the sidebar's clicks while a print runs.
class SidebarShade : public QWidget {
public:
    explicit SidebarShade(QWidget *parent) : QWidget(parent) { setObjectName(u"sidebarShade"_s); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, qRound(255 * 0.12)));
    }
};

} // namespace

ExportedPrints::ExportedPrints(AppContext &context, bool queueMode, QWidget *parent)
    : QWidget(parent), context_(context), queueMode_(queueMode), state_(liveExportedPrintsState(context)) {
    setObjectName(u"ExportedPrints"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new Sidebar(context, this));

    auto *work = new QWidget(this);
    auto *column = new QVBoxLayout(work);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ZeltaAppBar(context, true, true, true, work));

    auto *scroll = new QScrollArea(work);
    scroll->setObjectName(u"sessionList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    cardsHost_ = new QWidget(scroll);
    cards_ = new QVBoxLayout(cardsHost_);
    cards_->setContentsMargins(20, 16, 20, 16);
    cards_->setSpacing(10);
    scroll->setWidget(cardsHost_);
    column->addWidget(scroll, 1);

    footerHost_ = new QWidget(work);
    footerHost_->setObjectName(u"exportedPrintsFooter"_s);
    footer_ = new QHBoxLayout(footerHost_);
    footer_->setContentsMargins(20, 12, 20, 16);
    footer_->setSpacing(10);
    column->addWidget(footerHost_);
    row->addWidget(work, 1);

    shade_ = new SidebarShade(this);
    shade_->hide();

    context.providers.watch(exportSessionStateProvider, subscriptions_, [this] { scheduleRebuild(); });
    subscriptions_.listen(state_, [this] { scheduleRebuild(); });
    const bool fresh = !state_->runLive();
    state_->attachPage(this);
    rebuild();
    if (fresh) {
        state_->startBatchBouncerSoon();
    }
}

ExportedPrints::~ExportedPrints() {
    state_->leavePage(this);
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
    shade_->setGeometry(0, 0, kShadeWidth, height());
    shade_->setVisible(shown);
    if (shown) {
        shade_->raise();
    }
}

void ExportedPrints::rebuild() {
    buildCards();
    buildFooter();
    // At once: a layout would show them only on a later turn, after a test or a grab looked.
    for (QLayout *layout : {static_cast<QLayout *>(cards_), static_cast<QLayout *>(footer_)}) {
        for (int i = 0; i < layout->count(); ++i) {
            if (QWidget *widget = layout->itemAt(i)->widget()) {
                widget->show();
            }
        }
    }
    placeShade();
}

void ExportedPrints::buildCards() {
    while (QLayoutItem *item = cards_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto queue = context_.providers.read(exportSessionStateProvider);
    for (int index = 0; index < int(queue->sessions.size()); ++index) {
        auto *card = new BatchSessionCard(context_, index, queue->sessions[std::size_t(index)], state_->view(),
                                          [state = state_, index] { state->toggleExpanded(index); }, cardsHost_);
        cards_->addWidget(card);
    }
    cards_->addStretch(1);
}

void ExportedPrints::buildFooter() {
    while (QLayoutItem *item = footer_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ExportedPrintsFooter footer = exportedPrintsFooter(state_->view().printStates, state_->view().stopped);
    if (footer.ring) {
        auto *ring = new ZeltaSpinner(15, 2, footerHost_);
        ring->setObjectName(u"footerRing"_s);
        footer_->addWidget(ring, 0, Qt::AlignVCenter);
    }
    auto *status = new QLabel(footerHost_);
    status->setTextFormat(Qt::PlainText);
    status->setText(footer.status);
    status->setFont(zeltaFont(14));
    status->setObjectName(u"footerStatus"_s);
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, appTheme(this).secondaryLabel);
    status->setPalette(palette);
    footer_->addWidget(status, 0, Qt::AlignVCenter);
    footer_->addStretch(1);

    auto *back = new ZeltaTextButton(u"Back"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                     [this] { pressBack(); }, footerHost_);
    back->setObjectName(u"Back"_s);
    footer_->addWidget(back);

    std::function<void()> action;
    ZeltaTextButtonVariant variant = ZeltaTextButtonVariant::primary;
    if (footer.primaryButton == u"Start new"_s) {
        // Clearing the queue under a live run would leave it bouncing a session nobody sees.
        if (state_->runLive()) {
            variant = ZeltaTextButtonVariant::disabled;
        } else {
            action = [this] { pressStartNew(); };
        }
    } else if (footer.primaryButton == u"Resume printing"_s) {
        action = [state = state_] { state->resumePrinting(); };
    } else {
        action = [state = state_] { state->stopPrinting(); };
    }
    auto *primary = new ZeltaTextButton(footer.primaryButton, variant, Sizes::md, std::move(action), footerHost_);
    primary->setObjectName(footer.primaryButton);
    footer_->addWidget(primary);
}

void ExportedPrints::pressBack() {
    Navigator *navigator = navigatorOf(this);
    if (navigator != nullptr && navigator->pop()) {
        state_->leavePage(this);
    }
}

void ExportedPrints::pressStartNew() {
    if (state_->runLive()) {
        return;
    }
    AppContext &context = context_;
    ProviderContainer &providers = context.providers;
    state_->leavePage(this);
    providers.read(sessionInfoProvider)->setChangedSession(false);
    providers.read(routeOutputProvider)->routeOutputsExport.clear();
    const auto data = providers.read(exportProvider);
    data->sessionTracks.clear();
    data->clearPrintsQuietly();
    providers.read(exportSessionStateProvider)->clearSessions();
    openExportSession(context);
}

} // namespace kavrin
