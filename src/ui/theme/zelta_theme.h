#pragma once

#include "ui/theme/apple_hig_theme.h"

#include <QColor>
#include <QMetaType>
#include <QPalette>
#include <QString>

#include <optional>

class QApplication;
class QWidget;

namespace kavrin {

// The theme's colour scheme: the standard dark scheme's roles that the app's views and the
// platform palette read.
struct ZeltaColorScheme {
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor onSecondary;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
    QColor surfaceContainer;
    QColor surfaceContainerHigh;
    QColor error;
    QColor onError;
    QColor outline;
    QColor outlineVariant;
    QColor shadow;

    bool operator==(const ZeltaColorScheme &) const = default;
};

struct ZeltaTheme {
    ZeltaColorScheme colorScheme;
    QString fontFamily;
    QColor scaffoldBackground;
    QColor canvas;
    QColor card;
    QColor primary;
    // The app palette rides along as an extension; a theme may carry none.
    std::optional<AppleHigTheme> hig;
};

// The app's dark, orange-accented theme.
ZeltaTheme buildZeltaTheme();

// The theme as the platform palette and the one application style sheet (tooltips, scroll bars
// and the window background; popup menus take their look from zeltaMenuShape/zeltaMenuColor).
QPalette zeltaPalette(const ZeltaTheme &theme);
QString zeltaStyleSheet(const ZeltaTheme &theme);

// A colour as a style-sheet value, alpha included: "rgba(r, g, b, a)".
QString cssColor(const QColor &color);

// Installs the theme for the whole app: palette, font, style sheet, and the theme itself for
// themeOf/appTheme.
void installZeltaTheme(QApplication &app, const ZeltaTheme &theme);

// Gives one widget and its descendants their own theme (as the app's root view or a test does).
void setZeltaTheme(QWidget *scope, const ZeltaTheme &theme);

// Removes a theme given to `scope` (a widget or the application), so the next one up applies.
void clearZeltaTheme(QObject *scope);

// The theme in force for `context`: the nearest ancestor's (or its own), else the app's, else
// buildZeltaTheme().
ZeltaTheme themeOf(const QWidget *context);

// The app palette of the theme in force, or the default palette when that theme carries none.
AppleHigTheme appTheme(const QWidget *context);

// Gives a label (or any widget drawing with the palette's text colour) its text colour, whichever
// of the two text roles it draws with. Through the palette, not a style sheet: a style sheet on each
// label makes building a dialog slow.
void setTextColor(QWidget *widget, const QColor &color);

} // namespace kavrin

Q_DECLARE_METATYPE(kavrin::ZeltaTheme)
