#pragma once

#include <QColor>
#include <QIcon>

class QPainter;
class QRectF;

namespace kavrin {

// The line icons of the settings screens, drawn so they take any colour and size.
enum class SettingsIcon { gear, chevronLeft, folder, plus };

void paintSettingsIcon(QPainter &painter, SettingsIcon icon, const QRectF &box, const QColor &color);
QIcon settingsIcon(SettingsIcon icon, int size, const QColor &color);

} // namespace kavrin
