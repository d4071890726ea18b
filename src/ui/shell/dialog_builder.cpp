/*
 * Puts a single column layout on a dialog's card and fills it from top to bottom in the order of
 * the add calls. text() and button() only create widgets; addTitle(), addMessage() and
 * addButtonRow() also put them in the column. Colours come from the theme read once at
 * construction.
 */
#include "ui/shell/dialog_builder.h"

#include "ui/controls/dialog_text_label.h"
#include "ui/shell/popup_backdrop.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kavrin {

DialogBuilder::DialogBuilder(PopupBackdrop &dialog, const CardLayout &layout)
    : DialogBuilder(dialog, *dialog.content(), layout) {}

DialogBuilder::DialogBuilder(QDialog &dialog, QWidget &card, const CardLayout &layout)
    : dialog_(&dialog), card_(&card), column_(new QVBoxLayout(&card)), theme_(themeOf(dialog.parentWidget())) {
    column_->setContentsMargins(layout.padding);
    column_->setSpacing(layout.spacing);
    // A given size wins over fitContent. Otherwise SetFixedSize ties the card to its layout's size
    // hint, so it follows its content and cannot be resized by hand.
    if (layout.size) {
        card.setFixedSize(*layout.size);
    } else if (layout.fitContent) {
        column_->setSizeConstraint(QLayout::SetFixedSize);
    }
}

QLabel *DialogBuilder::text(const QString &name, const QString &text, const QFont &font, const QColor &color,
                            int width, QWidget *parent) const {
    QLabel *label = dialogTextLabel(name, font, color, width, parent != nullptr ? parent : card_);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel *DialogBuilder::addTitle(const QFont &font, int width) {
    // The dialog's window title must be set before this call; a later change does not reach the
    // label.
    QLabel *title = text(QStringLiteral("title"), dialog_->windowTitle(), font, theme_.colorScheme.onSurface, width);
    column_->addWidget(title);
    return title;
}

QLabel *DialogBuilder::addMessage(const QString &message, const QFont &font, int width) {
    QLabel *label = text(QStringLiteral("message"), message, font, theme_.colorScheme.onSurfaceVariant, width);
    column_->addWidget(label);
    return label;
}

ZeltaTextButton *DialogBuilder::button(const QString &name, const QString &label, ZeltaTextButtonVariant variant,
                                       Sizes size, std::function<void()> onPressed, int width) const {
    auto *button = new ZeltaTextButton(label, variant, size, std::move(onPressed), card_);
    button->setObjectName(name);
    if (width > 0) {
        button->setFixedWidth(width);
    }
    return button;
}

ZeltaTextButton *DialogBuilder::button(const QString &name, const QString &label, ZeltaTextButtonVariant variant,
                                       Sizes size, QDialog::DialogCode result, int width) const {
    // The handler captures the dialog and not this builder, which may be a local that is gone by
    // the time of the click, as in ConfirmationDialog's constructor.
    QDialog *dialog = dialog_;
    return button(
        name, label, variant, size,
        [dialog, result] {
            if (result == QDialog::Accepted) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        },
        width);
}

QHBoxLayout *DialogBuilder::addButtonRow(const QList<QWidget *> &buttons, int spacing,
                                         Qt::Alignment alignment) {
    auto *row = new QHBoxLayout;
    if (spacing >= 0) {
        row->setSpacing(spacing);
    }
    row->addStretch();
    for (QWidget *button : buttons) {
        row->addWidget(button);
    }
    // The leading stretch pushes the buttons right; an equal one behind them centres the row.
    // Other alignments, left included, give the right-hand form.
    if (alignment & Qt::AlignHCenter) {
        row->addStretch();
    }
    column_->addLayout(row);
    return row;
}

} // namespace kavrin
