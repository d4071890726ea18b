/*
 * Blends two colours, or two whole palettes colour by colour, in plain red, green, blue and alpha
 * steps, and hands out one shared default palette.
 */
#include "ui/theme/apple_hig_theme.h"

#include <cmath>

namespace kavrin {

QColor lerpColor(const QColor &from, const QColor &to, qreal t) {
    // Rounds to the nearest whole step: 30 to 44 at t = 0.25 is 33.5, which becomes 34. Nothing
    // clamps t, so it must stay within 0 to 1.
    const auto channel = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()),
                  channel(from.blue(), to.blue()), channel(from.alpha(), to.alpha()));
}

const AppleHigTheme &AppleHigTheme::defaults() {
    // Built on the first call and kept until the program ends, so the reference stays valid.
    static const AppleHigTheme palette;
    return palette;
}

AppleHigTheme AppleHigTheme::lerp(const AppleHigTheme *other, qreal t) const {
    if (other == nullptr) {
        return *this;
    }
    AppleHigTheme out;
    // A colour missing from this list would keep its default value in the result.
    for (QColor AppleHigTheme::*member : {
             &AppleHigTheme::brandAccent,       &AppleHigTheme::brandAccentSoft,
             &AppleHigTheme::windowBackground,  &AppleHigTheme::sidebarBackground,
             &AppleHigTheme::elevatedBackground, &AppleHigTheme::translucentFill,
             &AppleHigTheme::barBackground,     &AppleHigTheme::primaryLabel,
             &AppleHigTheme::secondaryLabel,    &AppleHigTheme::tertiaryLabel,
             &AppleHigTheme::quaternaryLabel,   &AppleHigTheme::opaqueSeparator,
             &AppleHigTheme::separatorLine,     &AppleHigTheme::separatorSoft,
             &AppleHigTheme::hairline,          &AppleHigTheme::successGreen,
             &AppleHigTheme::errorRed,          &AppleHigTheme::alertRed,
             &AppleHigTheme::controlFill,       &AppleHigTheme::recessedFill,
         }) {
        out.*member = lerpColor(this->*member, other->*member, t);
    }
    return out;
}

} // namespace kavrin
