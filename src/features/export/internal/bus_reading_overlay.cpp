/*
 * Estimates how far a bus read has got from elapsed time alone and paints it as a card with a bar
 * over a dimmed area. The free functions turn a track count and a duration into a fraction and its
 * texts. The widget notes its start time when built, and a timer repaints it, each paint working
 * out the fraction afresh from the clock.
 */
#include "features/export/internal/bus_reading_overlay.h"

#include "base/async/clock.h"
#include "ui/theme/zelta_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kavrin {

using namespace Qt::StringLiterals;

// A count of zero or less falls back to a 6 s estimate. 40 tracks give 20 s and a tau of about
// 10.5 s; because of the 1.9, the bar stands near 85% when the estimated time is up.
double busReadingTau(int trackCount) {
    const double estimate = trackCount > 0 ? 0.5 * trackCount : 6.0;
    return std::clamp(estimate, 3.0, 600.0) / 1.9;
}

// With 40 tracks, 10 s gives about 0.61 and 20 s about 0.85; the 0.99 cap is reached after some 48
// s.
double busReadingProgress(int trackCount, std::chrono::milliseconds elapsed) {
    const double seconds = double(elapsed.count()) / 1000.0;
    return std::clamp(1.0 - std::exp(-seconds / busReadingTau(trackCount)), 0.0, 0.99);
}

QString busReadingPercentText(double progress) { return QString::number(std::lround(100.0 * progress)) + u"%"_s; }

QString busReadingLine(int trackCount) {
    if (trackCount < 1) {
        return u"Loading input and output routing from your session."_s;
    }
    return u"Loading input and output routing for "_s + QString::number(trackCount) +
           (trackCount == 1 ? u" track."_s : u" tracks."_s);
}

BusReadingOverlay::BusReadingOverlay(Clock &clock, int trackCount, QWidget *parent)
    : QWidget(parent), clock_(clock), trackCount_(trackCount), started_(clock.now()) {
    setObjectName(u"busReadingOverlay"_s);
    // About a frame: the bar moves smoothly without a redraw of anything else.
    frames_.setInterval(33);
    connect(&frames_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    frames_.start();
}

// The start time stays, so a larger count can move the bar back: 10 s in, going from 20 to 40
// tracks drops it from 85% to 61%.
void BusReadingOverlay::setTrackCount(int trackCount) {
    trackCount_ = trackCount;
    update();
}

double BusReadingOverlay::progress() const {
    // A clock that reads earlier than the start counts as zero elapsed time.
    const auto elapsed = std::chrono::milliseconds(std::max<qint64>(0, started_.msecsTo(clock_.now())));
    return busReadingProgress(trackCount_, elapsed);
}

void BusReadingOverlay::paintEvent(QPaintEvent *) {
    const AppleHigTheme theme = appTheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor dim = theme.windowBackground;
    dim.setAlphaF(0.7);
    painter.fillRect(rect(), dim);

    const int cardHeight = 130;
    const QRectF card((width() - kCardWidth) / 2.0, (height() - cardHeight) / 2.0, kCardWidth, cardHeight);
    painter.setPen(QPen(theme.opaqueSeparator, 1));
    painter.setBrush(theme.elevatedBackground);
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the card.
    painter.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRectF inner = card.adjusted(20, 18, -20, -18);
    QFont title = font();
    title.setPointSizeF(15);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(theme.primaryLabel);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
                     u"Reading buses from Pro Tools"_s);
    QFont line = font();
    line.setPointSizeF(12);
    painter.setFont(line);
    painter.setPen(theme.secondaryLabel);
    painter.drawText(QRectF(inner.left(), inner.top() + 30, inner.width(), 36), Qt::AlignLeft | Qt::TextWordWrap,
                     busReadingLine(trackCount_));

    // Read once per paint, so the bar and the number agree.
    const double shown = progress();
    const double barTop = inner.bottom() - 14;
    // Leaves 34 px for the percentage and a 10 px gap, which makes the bar 296 px wide.
    const QRectF bar(inner.left(), barTop + 4, inner.width() - 34 - 10, 6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.controlFill);
    painter.drawRoundedRect(bar, 3, 3);
    painter.setBrush(theme.brandAccent);
    painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * shown, bar.height()), 3, 3);
    // Right-aligned in a fixed box, so the growing number never shifts the bar.
    painter.setPen(theme.primaryLabel);
    painter.drawText(QRectF(inner.right() - 34, barTop, 34, 14), Qt::AlignRight | Qt::AlignVCenter,
                     busReadingPercentText(shown));
}

} // namespace kavrin
