/*
 * Lays out a card with its title on the left, an optional widget at the right edge and an optional
 * body below.
 */
#include "features/export/print_settings_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kavrin {

PrintSettingsCard::PrintSettingsCard(const QString &title, QWidget *child, QWidget *trailing, QWidget *parent)
    : QWidget(parent), title_(title) {
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(title, this));
    row->addStretch();
    // Null is allowed here and for the child; a widget that is given becomes the card's through
    // the layout.
    if (trailing != nullptr) {
        row->addWidget(trailing);
    }
    layout->addLayout(row);
    if (child != nullptr) {
        layout->addWidget(child);
    }
}

} // namespace kavrin
