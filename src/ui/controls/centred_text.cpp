/*
 * Builds a centred QLabel, coloured through its palette's WindowText role.
 */
#include "ui/controls/centred_text.h"

#include <QLabel>

namespace kavrin {

QLabel *centredText(const QString &name, const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Markup in the text stays literal; QLabel's default would detect and render it.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace kavrin
