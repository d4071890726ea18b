#pragma once

#include <QtGlobal>

class QWidget;

namespace kavrin {

// Whether the window system blends see-through windows with what lies behind them. Without a
// compositing manager (a bare X11 desktop) the see-through parts of a window show black.
bool windowSystemComposites();

// Gives a see-through top-level window with a rounded body (`radius`, `inset` pixels in from its
// edges) that shape as its outline where the window system can't blend it, so its corners and
// shadow margin show the desktop instead of black. Follows the window's size.
void keepRoundedShape(QWidget *window, qreal radius, int inset = 0, bool composites = windowSystemComposites());

} // namespace kavrin
