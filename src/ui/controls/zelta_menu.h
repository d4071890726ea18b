#pragma once

#include <QColor>

class QMenu;
class QWidget;

namespace kavrin {

// The outline every popup menu of the app shares.
struct ZeltaMenuShape {
    qreal radius;
    qreal borderWidth;
    QColor border;
};

ZeltaMenuShape zeltaMenuShape(const QWidget *context);
QColor zeltaMenuColor(const QWidget *context);

// Gives a menu the app's popup look: rounded, hairline-bordered, on the elevated background.
void applyZeltaMenuLook(QMenu *menu);

} // namespace kavrin
