#include "ui/controls/zelta_spinner.h"

#include "ui/theme/zelta_theme.h"

#include <QPainter>
#include <QPen>

namespace kavrin {

namespace {

// About 25 frames a second, a twelfth of a turn each.
constexpr int kFrameMs = 40;
constexpr int kStepDegrees = 30;

} // namespace

ZeltaSpinner::ZeltaSpinner(int size, qreal stroke, QWidget *parent, std::optional<QColor> color)
    : QWidget(parent), stroke_(stroke), color_(std::move(color)) {
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("Loading"));
    timer_.setInterval(kFrameMs);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + kStepDegrees) % 360;
        // A spinner scrolled out of sight is not drawn: a long list of pending rows would
        // otherwise have the window repaint hundreds of them each frame.
        if (!visibleRegion().isEmpty()) {
            update();
        }
    });
}

void ZeltaSpinner::showEvent(QShowEvent *) { timer_.start(); }

void ZeltaSpinner::hideEvent(QHideEvent *) { timer_.stop(); }

void ZeltaSpinner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_.value_or(themeOf(this).primary), stroke_, Qt::SolidLine, Qt::RoundCap));
    const qreal inset = stroke_ / 2 + 0.5;
    p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

} // namespace kavrin
