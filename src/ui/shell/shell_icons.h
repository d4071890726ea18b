#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace kavrin {

// The line icons of the sidebar, the app bar and the menus, drawn rather than loaded so they take
// any colour and size.
enum class ShellIcon { importTray, share, moreVertical, account, manual, lightbulb, bug, tour, logOut,
                       sliders, chevronDown, refresh, info, undo, edit, moveUp, trash };

void paintShellIcon(QPainter &painter, ShellIcon icon, const QRectF &box, const QColor &color);
QIcon shellIcon(ShellIcon icon, int size, const QColor &color);

} // namespace kavrin
