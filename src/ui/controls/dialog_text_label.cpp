/*
 * Builds an empty, word-wrapping QLabel whose width is fixed, so its height is what varies with
 * the text; the colour is set through the palette's WindowText role.
 */
#include "ui/controls/dialog_text_label.h"

#include <QLabel>

namespace kavrin {

QLabel *dialogTextLabel(const QString &name, const QFont &font, const QColor &color, int width, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(font);
    label->setFixedWidth(width);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace kavrin
