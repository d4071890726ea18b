/*
 * Lays out the routing page and keeps its rows in step with the instrument and route output
 * stores. Both stores, the rows and the class assignment ask for a rebuild through rebuildSoon_;
 * rebuild then hands the store's current tracks to the list and refreshes the action buttons.
 * Showing the page starts the assignment unless one is already under way, and its callbacks are
 * bound to scope_, so they do not reach a page that is gone.
 */
#include "features/routing/routing_page.h"

#include "base/async/detached.h"
#include "features/routing/internal/route_assignment.h"
#include "features/routing/internal/routing_action_buttons.h"
#include "features/routing/internal/routing_instrument_list.h"
#include "state/instrument_notifier.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "ui/shell/zelta_app_bar.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include <functional>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kWorkRadius = 7;
// Where a row's name starts inside the row.
constexpr int kRowTextInset = 14;

// The rounded work area beside the sidebar.
class RoutingWorkArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(appTheme(this).windowBackground);
        painter.drawRoundedRect(QRectF(rect()), kWorkRadius, kWorkRadius);
    }
};

QLabel *header(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(zeltaFont(13, QFont::Bold));
    QPalette shades = label->palette();
    shades.setColor(QPalette::WindowText, appTheme(parent).primaryLabel);
    label->setPalette(shades);
    return label;
}

} // namespace

RoutingPage::RoutingPage(RoutingPageNeeds needs, QWidget *parent) : QWidget(parent), needs_(std::move(needs)) {
    setObjectName(u"RoutingPage"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Added without a stretch, while the work area gets 1 and so takes the width that is left.
    row->addWidget(needs_.sidebar(this));

    work_ = new RoutingWorkArea(this);
    auto *column = new QVBoxLayout(work_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(needs_.appBar(work_));

    auto *headers = new QWidget(work_);
    headers->setObjectName(u"routingHeaders"_s);
    // The right margin of 34 is the 20 beside the rows plus the 14 each row keeps inside.
    auto *headerLine = new QHBoxLayout(headers);
    // The rows, and the headers over their texts, start on the app bar's leading line.
    headerLine->setContentsMargins(ZeltaAppBar::kLeadingInset + kRowTextInset, 12, 34, 8);
    headerLine->setSpacing(28);
    headerLine->addWidget(header(u"Processed"_s, headers), 1);
    headerLine->addWidget(header(u"Destination"_s, headers), 1);
    column->addWidget(headers);

    auto *scroll = new QScrollArea(work_);
    scroll->setObjectName(u"routingList"_s);
    // The box follows the viewport's width. With no horizontal scroll bar, a long track name has
    // to be cut by its row.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *rowsBox = new QWidget(scroll);
    auto *rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(ZeltaAppBar::kLeadingInset, 0, 20, 10);
    list_ = new RoutingInstrumentList(needs_.list, [this] { rebuildSoon_.request(); }, rowsBox);
    rowsColumn->addWidget(list_);
    rowsColumn->addStretch();
    // Has to come before the fill is switched off, because setWidget switches it on.
    scroll->setWidget(rowsBox);
    // The scroll area fills what it holds; the rows sit on the work area's own colour.
    rowsBox->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    actions_ = needs_.actionButtons(work_);
    column->addWidget(actions_);
    row->addWidget(work_, 1);

    ProviderContainer &providers = needs_.list.providers;
    const auto later = [this] { rebuildSoon_.request(); };
    providers.watch(instrumentNotifierProvider, subscriptions_, later);
    providers.watch(routeOutputProvider, subscriptions_, later);
    // The first fill is made directly, as the watches are there for later changes. It needs list_
    // and actions_, so it comes last.
    rebuild();
}

void RoutingPage::rebuild() {
    list_->setTracks(needs_.list.providers.read(instrumentNotifierProvider)->tracks);
    actions_->refresh();
}

void RoutingPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Shown as the page comes up, and again when the page above it leaves; a window's own show
    // (un-minimising) is spontaneous and starts nothing.
    if (!event->spontaneous()) {
        startAssignment();
    }
}

void RoutingPage::startAssignment() {
    if (assigning_) {
        return;
    }
    // Raised before assign() is called, since a QCoro coroutine starts running at once: a run that
    // ended without waiting would otherwise lower the flag first and leave it up for good.
    assigning_ = true;
    scope_.start(assign());
}

QCoro::Task<> RoutingPage::assign() {
    // The flag comes down when the run ends, unless the page went first.
    struct Done {
        // Called from the destructor, so the flag comes down after a failure or a cancelled wait
        // as well as after a normal end.
        std::function<void()> reset;
        ~Done() { reset(); }
    } done{scope_.bind(std::function<void()>([this] { assigning_ = false; }))};
    co_await checkAndSetOutToInstrument(needs_.list.providers, needs_.clock, scope_.token(),
                                        scope_.bind(std::function<void()>([this] { rebuildSoon_.request(); })));
}

} // namespace kavrin
