/*
 * Builds the dark theme and attaches it to the application or to single widgets as a dynamic
 * property. A lookup climbs from a widget through its parents, then asks the application, and
 * finally falls back to a theme built on demand, so the nearest theme wins. Palettes and the style
 * sheet are derived from a theme's colours when it is applied. The set of themed objects is shared
 * by setting and lookup, and it must hold an object for its property to be found.
 */
#include "ui/theme/zelta_theme.h"

#include "ui/theme/zelta_font.h"

#include <QApplication>
#include <QSet>
#include <QVariant>
#include <QWidget>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kThemeProperty = "kavrinZeltaTheme";

// The toolkit's standard dark scheme; the app replaces most of its roles.
ZeltaColorScheme standardDarkScheme() {
    ZeltaColorScheme s;
    s.primary = QColor::fromRgba(0xFFBB86FC);
    s.onPrimary = Qt::black;
    s.secondary = QColor::fromRgba(0xFF03DAC6);
    s.onSecondary = Qt::black;
    s.surface = QColor::fromRgba(0xFF121212);
    s.onSurface = Qt::white;
    s.onSurfaceVariant = Qt::white;
    s.surfaceContainer = QColor::fromRgba(0xFF121212);
    s.surfaceContainerHigh = QColor::fromRgba(0xFF121212);
    s.error = QColor::fromRgba(0xFFCF6679);
    s.onError = Qt::black;
    s.outline = Qt::white;
    s.outlineVariant = Qt::white;
    s.shadow = Qt::black;
    return s;
}

// The objects that were ever given a theme. Looking a property up by name compares it with each of
// a widget's own, and the theme is looked for through every ancestor at each paint of many
// widgets: only these few are asked.
QSet<const QObject *> &themedObjects() {
    static QSet<const QObject *> objects;
    return objects;
}

// Sets or replaces the theme of `scope`. Registering happens only the first time, so giving a
// theme repeatedly does not pile up connections to `destroyed`.
void giveTheme(QObject *scope, const ZeltaTheme &theme) {
    if (!themedObjects().contains(scope)) {
        themedObjects().insert(scope);
        // The set holds bare addresses, so an entry must go with its object; otherwise the set
        // would grow and a new object at a reused address would count as themed.
        QObject::connect(scope, &QObject::destroyed, [scope] { themedObjects().remove(scope); });
    }
    scope->setProperty(kThemeProperty, QVariant::fromValue(theme));
}

// Empty in two cases: the object was never given a theme, or its theme was cleared and the
// property is no longer valid. Both let the lookup move on.
std::optional<ZeltaTheme> themeProperty(const QObject *object) {
    if (!themedObjects().contains(object)) {
        return std::nullopt;
    }
    const QVariant value = object->property(kThemeProperty);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.value<ZeltaTheme>();
}

} // namespace

// Alpha is written as an integer from 0 to 255, like the channels: black at 0xDD becomes rgba(0,
// 0, 0, 221).
QString cssColor(const QColor &c) {
    return u"rgba(%1, %2, %3, %4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

ZeltaTheme buildZeltaTheme() {
    const AppleHigTheme &hig = AppleHigTheme::defaults();
    ZeltaTheme theme;
    // A reference, so the assignments below fill the theme itself. The standard scheme must be
    // copied in first, since it would overwrite the app's roles; onSurfaceVariant and shadow keep
    // its values.
    ZeltaColorScheme &s = theme.colorScheme;
    s = standardDarkScheme();
    s.primary = hig.brandAccentSoft;
    s.onPrimary = Qt::white;
    s.secondary = hig.brandAccentSoft;
    s.onSecondary = Qt::white;
    s.surface = hig.windowBackground;
    s.onSurface = Qt::white;
    s.surfaceContainer = hig.sidebarBackground;
    s.surfaceContainerHigh = hig.elevatedBackground;
    s.error = hig.errorRed;
    s.onError = Qt::white;
    s.outline = hig.separatorLine;
    s.outlineVariant = hig.separatorSoft;
    theme.fontFamily = zeltaFontFamily();
    theme.scaffoldBackground = hig.windowBackground;
    theme.canvas = hig.windowBackground;
    theme.card = hig.sidebarBackground;
    theme.primary = hig.brandAccentSoft;
    theme.hig = hig;
    return theme;
}

QPalette zeltaPalette(const ZeltaTheme &theme) {
    const ZeltaColorScheme &s = theme.colorScheme;
    // A theme may carry no hig, in which case the defaults supply the tooltip, placeholder and
    // separator colours.
    const AppleHigTheme hig = theme.hig.value_or(AppleHigTheme::defaults());
    QPalette p;
    p.setColor(QPalette::Window, theme.scaffoldBackground);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, theme.canvas);
    p.setColor(QPalette::AlternateBase, s.surfaceContainer);
    p.setColor(QPalette::Text, s.onSurface);
    p.setColor(QPalette::Button, s.surfaceContainerHigh);
    p.setColor(QPalette::ButtonText, s.onSurface);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Highlight, theme.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::Link, theme.primary);
    p.setColor(QPalette::LinkVisited, theme.primary);
    p.setColor(QPalette::ToolTipBase, hig.elevatedBackground);
    p.setColor(QPalette::ToolTipText, hig.primaryLabel);
    p.setColor(QPalette::PlaceholderText, hig.tertiaryLabel);
    p.setColor(QPalette::Light, hig.elevatedBackground);
    p.setColor(QPalette::Midlight, hig.opaqueSeparator);
    p.setColor(QPalette::Mid, hig.opaqueSeparator);
    p.setColor(QPalette::Dark, s.surfaceContainer);
    p.setColor(QPalette::Shadow, s.shadow);
    // setColor without a group writes all groups, so the disabled colours have to come after the
    // calls above or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, hig.tertiaryLabel);
    }
    return p;
}

QString zeltaStyleSheet(const ZeltaTheme &theme) {
    const AppleHigTheme hig = theme.hig.value_or(AppleHigTheme::defaults());
    return uR"(QToolTip {
  background-color: %1;
  color: %2;
  border: 1px solid %3;
  border-radius: 6px;
  padding: 4px 8px;
}
QScrollBar:vertical, QScrollBar:horizontal {
  background: transparent;
  width: 10px;
  height: 10px;
  margin: 0;
}
QScrollBar::handle:vertical, QScrollBar::handle:horizontal {
  background: %4;
  border-radius: 4px;
  min-height: 24px;
  min-width: 24px;
  margin: 1px;
}
QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page {
  background: transparent;
  width: 0;
  height: 0;
}
)"_s.arg(cssColor(hig.elevatedBackground), cssColor(hig.primaryLabel), cssColor(hig.hairline),
         cssColor(hig.separatorLine));
}

void installZeltaTheme(QApplication &app, const ZeltaTheme &theme) {
    // The theme is stored before the palette, font and style sheet change, so widgets that react
    // to those changes already find the new one through themeOf.
    giveTheme(&app, theme);
    QApplication::setPalette(zeltaPalette(theme));
    // Starts from the current application font, so with an empty family only the pixel size
    // changes.
    QFont font = QApplication::font();
    if (!theme.fontFamily.isEmpty()) {
        font.setFamilies({theme.fontFamily});
    }
    font.setPixelSize(14);
    QApplication::setFont(font);
    app.setStyleSheet(zeltaStyleSheet(theme));
}

void setZeltaTheme(QWidget *scope, const ZeltaTheme &theme) {
    giveTheme(scope, theme);
    scope->setPalette(zeltaPalette(theme));
}

// An invalid value removes the dynamic property, and lookups from `scope` continue with its
// ancestors. The object stays registered, so a later giveTheme adds no second connection. The
// palette is left as it is.
void clearZeltaTheme(QObject *scope) { scope->setProperty(kThemeProperty, QVariant()); }

// A null `context` skips the loop and gets the application's theme. The parent chain also crosses
// window borders, so a dialog with a parent takes the theme of that parent.
ZeltaTheme themeOf(const QWidget *context) {
    for (const QWidget *w = context; w != nullptr; w = w->parentWidget()) {
        if (auto theme = themeProperty(w)) {
            return *theme;
        }
    }
    if (qApp != nullptr) {
        if (auto theme = themeProperty(qApp)) {
            return *theme;
        }
    }
    // Built once, on the first lookup that finds no theme, and reused from then on.
    static const ZeltaTheme fallback = buildZeltaTheme();
    return fallback;
}

void setTextColor(QWidget *widget, const QColor &color) {
    QPalette palette = widget->palette();
    // A label draws with the role that goes with the background role it inherits (Text under a
    // scroll area's viewport, Light on a Dark one): the colour goes to the role it draws with too.
    const QPalette::ColorRole drawn = widget->foregroundRole();
    // Setting a palette makes the widget handle a change and repaint, so nothing is done when the
    // roles already have the colour. Otherwise it goes to all groups, and a disabled widget shows
    // it too.
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::Text) == color &&
        palette.color(drawn) == color) {
        return;
    }
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(drawn, color);
    widget->setPalette(palette);
}

// Only the nearest theme is asked: if it has no hig, the defaults are returned even when a theme
// further up has one.
AppleHigTheme appTheme(const QWidget *context) {
    return themeOf(context).hig.value_or(AppleHigTheme::defaults());
}

} // namespace kavrin
