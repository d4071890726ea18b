/*
 * Draws a label's plain text from a prepared layout rather than laying it out at each paint. Size
 * hint and painting both ask for the layout, which the label keeps until its text or font differs
 * and then fetches from a cache shared by all such labels.
 */
#include "ui/controls/static_text_label.h"

#include "ui/theme/painting.h"

#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QtMath>

#include <algorithm>

namespace kavrin {

namespace {

QStaticText sharedLayout(const QString &text, const QFont &font) {
    // Captions are few and fixed; when too many texts pile up (counts, names), all are dropped.
    static QHash<QString, QStaticText> layouts;
    constexpr qsizetype kMaxLayouts = 1024;
    // The null character keeps the font's part and the text apart in the key.
    const QString key = fontKey(font) + QChar(0) + text;
    if (const auto found = layouts.constFind(key); found != layouts.constEnd()) {
        return *found;
    }
    // With 1024 layouts held, the next new one empties the cache first. Labels keep their own
    // copies, so those in use stay valid.
    if (layouts.size() >= kMaxLayouts) {
        layouts.clear();
    }
    QStaticText layout(text);
    // Otherwise Qt would guess the format and could read a text with tags as rich text.
    layout.setTextFormat(Qt::PlainText);
    layout.setPerformanceHint(QStaticText::ModerateCaching);
    layout.prepare(QTransform(), font);
    return *layouts.insert(key, layout);
}

} // namespace

StaticTextLabel::StaticTextLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

const QStaticText &StaticTextLabel::laidOut() const {
    const QString current = text();
    // Text and font are compared at each use, so a change needs no call to drop the old layout.
    if (!hasLayout_ || laidOutText_ != current || laidOutFont_ != font()) {
        laidOut_ = sharedLayout(current, font());
        laidOutText_ = current;
        laidOutFont_ = font();
        hasLayout_ = true;
    }
    return laidOut_;
}

QSize StaticTextLabel::sizeHint() const {
    const QSizeF text = laidOut().size();
    const QMargins margins = contentsMargins();
    return {qCeil(text.width()) + margins.left() + margins.right() + 2 * margin(),
            std::max(qCeil(text.height()), fontMetrics().height()) + margins.top() + margins.bottom() + 2 * margin()};
}

QSize StaticTextLabel::minimumSizeHint() const { return sizeHint(); }

void StaticTextLabel::paintEvent(QPaintEvent *) {
    const QStaticText &layout = laidOut();
    const QRectF room = QRectF(contentsRect()).adjusted(margin(), margin(), -margin(), -margin());
    const QSizeF size = layout.size();
    // Resolves leading and trailing alignment, so in a right-to-left layout a left-aligned text
    // goes to the right unless its alignment is absolute.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal x = room.left();
    if (align & Qt::AlignRight) {
        x = room.right() - size.width();
    } else if (align & Qt::AlignHCenter) {
        // A text 40 wide in a room of 100 starts 30 from the left. A text wider than the room
        // sticks out equally on both sides.
        x = room.left() + (room.width() - size.width()) / 2;
    }
    // Centred vertically unless the alignment names top or bottom.
    qreal y = room.top() + (room.height() - size.height()) / 2;
    if (align & Qt::AlignTop) {
        y = room.top();
    } else if (align & Qt::AlignBottom) {
        y = room.bottom() - size.height();
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawStaticText(QPointF(x, y), layout);
}

} // namespace kavrin
