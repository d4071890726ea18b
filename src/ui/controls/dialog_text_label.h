#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace kavrin {

// A dialog's wrapped text: a fixed width, so the dialog's size follows its text, in the given font
// and colour. The caller sets the text and its format.
QLabel *dialogTextLabel(const QString &name, const QFont &font, const QColor &color, int width, QWidget *parent);

} // namespace kavrin
