#pragma once

#include <QColor>

namespace kavrin {

// Straight per-channel interpolation of alpha, red, green and blue.
QColor lerpColor(const QColor &from, const QColor &to, qreal t);

// The app's twenty named colours, modelled on the dark-mode system colours. Every view takes its
// colours from here (through appTheme) or from the theme's colour scheme.
struct AppleHigTheme {
    QColor brandAccent{QColor::fromRgba(0xFFFF4402)};
    QColor brandAccentSoft{QColor::fromRgba(0xFFFF6B3D)};
    QColor windowBackground{QColor::fromRgba(0xFF1E1E1E)};
    QColor sidebarBackground{QColor::fromRgba(0xFF161617)};
    QColor elevatedBackground{QColor::fromRgba(0xFF2C2C2E)};
    QColor translucentFill{QColor::fromRgba(0x99252528)};
    QColor barBackground{QColor::fromRgba(0xCC1C1C1E)};
    QColor primaryLabel{QColor::fromRgba(0xFFFFFFFF)};
    QColor secondaryLabel{QColor::fromRgba(0xB0DCDCE6)};
    QColor tertiaryLabel{QColor::fromRgba(0x4DEBEBF5)};
    QColor quaternaryLabel{QColor::fromRgba(0x2EEBEBF5)};
    QColor opaqueSeparator{QColor::fromRgba(0xFF38383A)};
    QColor separatorLine{QColor::fromRgba(0x61545458)};
    QColor separatorSoft{QColor::fromRgba(0x26545458)};
    QColor hairline{QColor::fromRgba(0x1F545458)};
    QColor successGreen{QColor::fromRgba(0xFF30D158)};
    QColor errorRed{QColor::fromRgba(0xFFFF453A)};
    QColor alertRed{QColor::fromRgba(0xFFFF3B30)};
    QColor controlFill{QColor::fromRgba(0x3D767680)};
    QColor recessedFill{QColor::fromRgba(0x66151515)};

    // The default palette: exactly the values above.
    static const AppleHigTheme &defaults();

    // Theme animations: every colour interpolated towards the other theme's colour of the same
    // name. Without another theme (nullptr) this one is returned unchanged.
    AppleHigTheme lerp(const AppleHigTheme *other, qreal t) const;

    bool operator==(const AppleHigTheme &) const = default;
};

} // namespace kavrin
