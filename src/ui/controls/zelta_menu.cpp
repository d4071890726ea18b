/*
 * Gives a popup menu its window flags, translucency and style sheet, taking outline and background
 * from the same two functions that other code can ask for them. The colours are written into the
 * sheet as text when the look is applied, so a later theme change needs it applied again.
 */
#include "ui/controls/zelta_menu.h"

#include "ui/platform/window_compositing.h"
#include "ui/theme/zelta_theme.h"

#include <QMenu>

namespace kavrin {

using namespace Qt::StringLiterals;

ZeltaMenuShape zeltaMenuShape(const QWidget *context) {
    return {10, 1, appTheme(context).hairline};
}

QColor zeltaMenuColor(const QWidget *context) { return appTheme(context).elevatedBackground; }

// Meant to run before the menu is shown, because changing window flags hides a visible widget.
void applyZeltaMenuLook(QMenu *menu) {
    const AppleHigTheme hig = appTheme(menu);
    const ZeltaMenuShape shape = zeltaMenuShape(menu);
    // Rounded corners need a see-through window behind the painted box.
    menu->setWindowFlags(menu->windowFlags() | Qt::FramelessWindowHint |
                         Qt::NoDropShadowWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    keepRoundedShape(menu, shape.radius);
    // Each arg call fills the lowest-numbered marker left, so the calls must keep this order. %3
    // serves both the border and the separator.
    menu->setStyleSheet(uR"(QMenu {
  background-color: %1;
  border: %2px solid %3;
  border-radius: %4px;
  padding: 4px 0;
  color: %5;
}
QMenu::item {
  padding: 6px 16px;
  border-radius: 6px;
  margin: 0 4px;
}
QMenu::item:selected {
  background-color: %6;
}
QMenu::item:disabled {
  color: %7;
}
QMenu::separator {
  height: 1px;
  background: %3;
  margin: 4px 8px;
}
)"_s.arg(cssColor(zeltaMenuColor(menu)))
                           .arg(shape.borderWidth)
                           .arg(cssColor(shape.border))
                           .arg(shape.radius)
                           .arg(cssColor(hig.primaryLabel), cssColor(hig.separatorSoft),
                                cssColor(hig.tertiaryLabel)));
}

} // namespace kavrin
