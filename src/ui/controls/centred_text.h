#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kavrin {

// A plain centred text in the given font and colour.
QLabel *centredText(const QString &name, const QString &text, const QFont &font, const QColor &color, QWidget *parent);

} // namespace kavrin
