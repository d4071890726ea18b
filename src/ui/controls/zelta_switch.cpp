/*
 * Draws a two-state switch from the look it was given and turns each click into a request. The
 * state painted is whatever isOn() reports, which the owner sets through setOn; a click only emits
 * the opposite value.
 */
#include "ui/controls/zelta_switch.h"

#include "ui/theme/zelta_theme.h"

#include <QPainter>

namespace kavrin {

ZeltaSwitch::ZeltaSwitch(const Look &look, QWidget *parent) : Pressable(parent), look_(look) {
    keepCheckedForOwner();
    setFixedSize(look_.size);
    setCursor(Qt::PointingHandCursor);
}

ZeltaSwitch::Look ZeltaSwitch::regular(const QWidget *context) {
    const AppleHigTheme colors = appTheme(context);
    return {QSize(38, 24), themeOf(context).primary, Qt::white, colors.controlFill, Qt::white};
}

ZeltaSwitch::Look ZeltaSwitch::compact(const QWidget *context) {
    const AppleHigTheme colors = appTheme(context);
    return {QSize(34, 20), themeOf(context).primary, Qt::white, colors.controlFill,
            colors.secondaryLabel};
}

void ZeltaSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isOn() ? look_.onTrack : look_.offTrack);
    p.drawRoundedRect(track, radius, radius);
    // Two units of track stay free around the thumb. At 38 x 24 the track is 37 x 23, so the thumb
    // is 19 across and starts at 2.5 when off, 16.5 when on.
    const qreal thumb = track.height() - 4;
    const qreal x = isOn() ? track.right() - 2 - thumb : track.left() + 2;
    p.setBrush(isOn() ? look_.onThumb : look_.offThumb);
    p.drawEllipse(QRectF(x, track.top() + 2, thumb, thumb));
    if (focusRingShown()) {
        // Outside the track would be clipped, so the ring traces its edge.
        paintFocusRing(p, this, QRectF(rect()), height() / 2.0);
    }
}

// Qt calls this on a click to flip the check state. Nothing is flipped here, so an owner that
// ignores the signal leaves the switch as it was.
void ZeltaSwitch::nextCheckState() { emit toggled(!isOn()); }

} // namespace kavrin
