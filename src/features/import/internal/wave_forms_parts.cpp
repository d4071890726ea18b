/*
 * Supplies the pieces around a scrolling list of track rows: the dashed import box, the background
 * that turns leftover clicks into taps, the host that keeps row widths in step with its own, the
 * column headers and the time budget for a layout pass. The widgets keep no link to one another.
 * The headers take their margins and gaps from the row's constants, so a change there moves both.
 */
#include "features/import/internal/wave_forms_parts.h"

#include "features/import/internal/track_row.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

ImportMoreFooter::ImportMoreFooter(QWidget *parent) : Pressable(parent) {
    setObjectName(u"importMoreFooter"_s);
    setText(u"Import more tracks or drag and drop here"_s);
    setAccessibleName(text());
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

void ImportMoreFooter::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen dashes(appTheme(this).separatorLine, kStroke);
    // Qt counts dash lengths in pen widths, so 12 and 8 pixels at a stroke of 2 become 6 and 4.
    dashes.setDashPattern({kDash / kStroke, kGap / kStroke});
    painter.setPen(dashes);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles the path, so insetting by half its width keeps the outer half of the
    // stroke from being clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(kStroke / 2, kStroke / 2, -kStroke / 2, -kStroke / 2);
    painter.drawRoundedRect(box, kRadius, kRadius);
    painter.setPen(QColor::fromRgbF(1, 1, 1, 0.45f));
    painter.setFont(zeltaFont(13));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), kRadius);
    }
}

ListBackground::ListBackground(std::function<void()> onTap) : onTap_(std::move(onTap)) {
    setObjectName(u"listBackground"_s);
    setAutoFillBackground(false);
}

void ListBackground::mousePressEvent(QMouseEvent *event) {
    pressed_ = event->button() == Qt::LeftButton;
    // Accepting the press keeps it from passing on to the parent widget and brings the matching
    // release here.
    event->accept();
}

void ListBackground::mouseReleaseEvent(QMouseEvent *event) {
    // A tap needs both press and release of the left button, with the release still inside;
    // dragging out before letting go cancels it.
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (tap) {
        onTap_();
    }
}

void RowsHost::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only direct children are rows to stretch; hidden ones keep their old width until they are
    // resized elsewhere.
    for (auto *row : findChildren<TrackRow *>(Qt::FindDirectChildrenOnly)) {
        if (!row->isHidden()) {
            row->resize(width(), row->height());
        }
    }
}

PassBudget::PassBudget(bool sliced, std::chrono::milliseconds budget) : sliced_(sliced), budget_(budget) {
    spent_.start();
}

// With a 2 ms budget, asks at 0.1, 0.9 and 1.5 ms give yes, yes, no: the longest piece is 0.8 ms
// by then, and 1.5 + 0.8 exceeds 2. The first ask is granted however late it comes, so a sliced
// pass still makes progress.
bool PassBudget::hasTime() {
    if (!sliced_) {
        return true;
    }
    const qint64 now = spent_.nsecsElapsed();
    longest_ = std::max(longest_, now - lastAsked_);
    lastAsked_ = now;
    // More work is taken only while a piece as long as the longest so far still fits: a row made
    // at the budget's edge would carry the pass far past it.
    return ++done_ <= 1 || now + longest_ <= std::chrono::nanoseconds(budget_).count();
}

QFont columnHeaderFont() { return zeltaFont(13, QFont::DemiBold); }

namespace {

QLabel *columnHeader(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(columnHeaderFont());
    QPalette shades = label->palette();
    shades.setColor(QPalette::WindowText, appTheme(parent).primaryLabel);
    label->setPalette(shades);
    return label;
}

} // namespace

QWidget *buildColumnHeaders(int below) {
    auto *headers = new QWidget;
    headers->setObjectName(u"columnHeaders"_s);
    auto *line = new QHBoxLayout(headers);
    line->setContentsMargins(TrackRow::kSideMargin, 0, TrackRow::kSideMargin, below);
    line->setSpacing(TrackRow::kHalfGap);
    // Equal stretch here and on the other title splits the width left beside the arrow's gap
    // between them.
    line->addWidget(columnHeader(u"Imported"_s, headers), 1);
    // A widget, not a spacing: the layout puts its spacing on both sides of it, as in a row.
    auto *overArrow = new QWidget(headers);
    overArrow->setFixedWidth(ForwardArrow::kWidth);
    line->addWidget(overArrow);
    line->addWidget(columnHeader(u"Processed"_s, headers), 1);
    headers->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return headers;
}

} // namespace kavrin
