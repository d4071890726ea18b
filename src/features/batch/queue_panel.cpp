/*
 * Draws a collapsible panel over a queue that its driver supplies. The constructor builds the
 * header and an empty, hidden body, then subscribes to the queue and fills in the rows. A queue
 * change requests a rebuild for the next turn, and the rebuild replaces the rows and hides the
 * panel when the queue is empty. Clicking the chevron fades the body between collapsed and
 * expanded, with one shown fraction driving opacity, height and visibility. Button clicks go to
 * the driver along with the panel and, for rows, the index.
 */
#include "features/batch/queue_panel.h"

#include "ui/controls/animated_value.h"
#include "ui/controls/clock_animation.h"
#include "ui/controls/hover_icon_button.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kavrin {

// The turn is an animated value between 0 and 1, and its change callback repaints the chevron.
QueueChevron::QueueChevron(QWidget *parent)
    : QAbstractButton(parent),
      turn_(new AnimatedValue(0, kTurnMs, QEasingCurve::InOutCubic, [this] { update(); }, this)) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void QueueChevron::setTurned(bool turned) { turn_->setTarget(turned ? 1 : 0); }

void QueueChevron::setAnimationsEnabled(bool enabled) { turn_->setAnimated(enabled); }

qreal QueueChevron::turn() const { return turn_->value(); }

void QueueChevron::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The origin moves to the widget's centre first, so the icon spins in place: its 14 pixel
    // square then runs from -7 to 7. A turn of 0.5 gives 45 degrees.
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(90 * turn_->value());
    const qreal half = kIconSize / 2.0;
    paintLineIcon(painter, LineIcon::chevronRight, QRectF(-half, -half, kIconSize, kIconSize),
                   appTheme(this).primaryLabel);
}

QString QueuePanel::title(int count) {
    return QString::number(count) + u" Queued "_s + (count == 1 ? u"Session"_s : u"Sessions"_s);
}

QueuePanel::QueuePanel(std::unique_ptr<QueuePanelDriver> driver, Clock &clock, QWidget *parent)
    : QWidget(parent), driver_(std::move(driver)), clock_(clock) {
    const AppleHigTheme colors = appTheme(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    chevron_ = new QueueChevron(this);
    chevron_->setObjectName(u"queueChevron"_s);
    connect(chevron_, &QAbstractButton::clicked, this, [this] { toggleExpanded(); });
    header->addWidget(chevron_);
    title_ = new QLabel(this);
    title_->setObjectName(u"queueTitle"_s);
    title_->setFont(zeltaFont(13, QFont::DemiBold));
    header->addWidget(title_);
    header->addStretch(1);
    // The driver's label also serves as the button's object name, so changing the text changes
    // what a lookup by name finds.
    const QString actionLabel = driver_->actionLabel();
    auto *action = new ZeltaTextButton(actionLabel, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                       [this] { driver_->act(*this); }, this);
    action->setObjectName(actionLabel);
    action->setFontWeight(QFont::Light);
    header->addWidget(action);
    auto *deleteAll = new HoverIconButton(LineIcon::trash, [this] { driver_->deleteAll(*this); }, colors.errorRed,
                                          std::nullopt, this);
    deleteAll->setObjectName(u"deleteAll"_s);
    deleteAll->setToolTip(u"Delete all"_s);
    header->addWidget(deleteAll);
    column->addLayout(header);

    body_ = new QWidget(this);
    body_->setObjectName(u"queueBody"_s);
    auto *bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    bodyColumn->addSpacing(10);
    auto *line = new QFrame(body_);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, colors.separatorLine);
    line->setPalette(linePalette);
    bodyColumn->addWidget(line);
    bodyColumn->addSpacing(10);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    bodyColumn->addLayout(rows_);
    // The widget takes ownership of the effect; fade_ is a plain pointer that stays valid as long
    // as the body does.
    fade_ = new QGraphicsOpacityEffect(body_);
    body_->setGraphicsEffect(fade_);
    // Matches the starting values of expanded_ and bodyShown_, so the first toggle fades in from
    // nothing.
    body_->hide();
    column->addWidget(body_);

    // Changes just request a build, while the direct call after it shows what is queued already.
    driver_->watch(subscriptions_, [this] { buildSoon_.request(); });
    build();
}

QueuePanel::~QueuePanel() = default;

void QueuePanel::setAnimationsEnabled(bool enabled) {
    animated_ = enabled;
    chevron_->setAnimationsEnabled(enabled);
}

// The fade starts from what is shown now, not from an end state, so a click halfway reverses
// without a jump. Collapsing from 0.4 shows 0.2 at half progress.
void QueuePanel::toggleExpanded() {
    expanded_ = !expanded_;
    chevron_->setTurned(expanded_);
    // Raised even when animations are off, so a fade still running stops at its next step and
    // can't overwrite the state set at once.
    const int run = ++fadeRun_;
    const qreal from = bodyShown_;
    const qreal to = expanded_ ? 1 : 0;
    if (!animated_) {
        showBody(to);
        return;
    }
    scope_.start(animateOnClock(
        clock_, std::chrono::milliseconds(kFadeMs), easeInOutCurve(),
        [this, run, from, to](qreal progress) {
            // A newer toggle ends this one.
            if (fadeRun_ != run) {
                return false;
            }
            showBody(from + (to - from) * progress);
            return true;
        },
        scope_.token()));
}

// Keeps opacity, visibility and height in step for one fraction. At 0 the body is hidden and takes
// no room in the column; at 1 the height cap is lifted, so rows queued later can make it taller.
void QueuePanel::showBody(qreal shown) {
    bodyShown_ = shown;
    body_->setVisible(shown > 0);
    // Painting through the effect costs an extra pass: only while the body is between states.
    fade_->setEnabled(shown < 1);
    fade_->setOpacity(shown);
    if (shown >= 1) {
        body_->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    // The width the column gives the body: a body that was hidden has none of its own yet.
    const QMargins margins = layout()->contentsMargins();
    // A panel 400 wide with side margins of 16 gives the body 368.
    const int width = this->width() - margins.left() - margins.right();
    const int full = body_->hasHeightForWidth() ? body_->heightForWidth(width) : body_->sizeHint().height();
    // A body 120 tall at full size is capped at 30 when a quarter is shown.
    body_->setMaximumHeight(int(std::lround(full * shown)));
}

// Rebuilds the rows from scratch instead of patching them, which also renews the index held by
// each row's buttons. The expanded state isn't touched, so an open panel stays open.
void QueuePanel::build() {
    const int count = driver_->queueLength();
    setVisible(count > 0);
    title_->setText(title(count));
    while (QLayoutItem *item = rows_->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // Taking an item out of the layout leaves its widget alive under the body. It is
            // hidden at once so it doesn't linger beside the new rows, and deleted later because
            // one of its buttons may still be handling a click. The layout item belongs to the
            // caller after takeAt() and is deleted separately.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (int index = 0; index < count; ++index) {
        rows_->addWidget(makeRow(index));
    }
}

// The index is the queue position at build time and is captured by the recall and delete buttons.
// After a deletion in the middle, the rows behind it get their new positions through the rebuild.
QWidget *QueuePanel::makeRow(int index) {
    const AppleHigTheme colors = appTheme(this);
    auto *row = new QWidget(body_);
    row->setObjectName(u"queueRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);

    // Positions count from 0 and badges from 1, so index 0 shows "1".
    auto *badge = new QLabel(QString::number(index + 1), row);
    badge->setObjectName(u"badge"_s);
    badge->setFixedSize(22, 22);
    badge->setAlignment(Qt::AlignCenter);
    badge->setFont(zeltaFont(11, QFont::DemiBold));
    badge->setStyleSheet(u"background: %1; border-radius: 6px; color: %2;"_s.arg(
        cssColor(colors.controlFill), cssColor(colors.primaryLabel)));
    line->addWidget(badge);
    // The stretch gives the middle part the spare width, which keeps the buttons at the right
    // edge.
    line->addWidget(driver_->rowContent(index, colors), 1);

    auto *recall = new HoverIconButton(LineIcon::restart, [this, index] { driver_->recall(*this, index); }, std::nullopt,
                                       std::nullopt, row);
    recall->setObjectName(u"recall"_s);
    recall->setToolTip(u"Recall session"_s);
    line->addWidget(recall);
    auto *remove = new HoverIconButton(LineIcon::close, [this, index] { driver_->deleteAt(*this, index); },
                                       colors.tertiaryLabel, colors.errorRed, row);
    remove->setObjectName(u"delete"_s);
    remove->setToolTip(u"Delete session"_s);
    line->addWidget(remove);
    return row;
}

} // namespace kavrin
