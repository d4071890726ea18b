#pragma once

#include "ui/controls/zelta_text_button.h"
#include "ui/theme/zelta_theme.h"

#include <QDialog>
#include <QList>
#include <QMargins>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QFont;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace kavrin {

class PopupBackdrop;

// How a dialog's card lays out its one column.
struct CardLayout {
    QMargins padding{24, 24, 24, 24};
    int spacing = 12;
    // The card's own size where the dialog has one; none: it takes exactly its content's size.
    std::optional<QSize> size = std::nullopt;
    // False where the card is to grow with what the dialog gives it later.
    bool fitContent = true;
};

// Fills a dialog's card as the app's dialogs look: one column of a title, texts and a row of
// buttons, coloured by the theme of the window the dialog opens over. What is a dialog's own
// (fields, lists, what a button does besides closing) it adds to the column itself.
class DialogBuilder {
public:
    // The pop-up's content is the card.
    DialogBuilder(PopupBackdrop &dialog, const CardLayout &layout);
    // `card` holds the column: the dialog itself where it has no backdrop.
    DialogBuilder(QDialog &dialog, QWidget &card, const CardLayout &layout);

    QWidget *card() const { return card_; }
    QVBoxLayout *column() const { return column_; }
    const ZeltaTheme &theme() const { return theme_; }

    // Plain text wrapped to `width`, never markup; made on `parent` (the card by default), not yet
    // in the column.
    QLabel *text(const QString &name, const QString &text, const QFont &font, const QColor &color, int width,
                 QWidget *parent = nullptr) const;
    // The dialog's title in the theme's text colour.
    QLabel *addTitle(const QFont &font, int width);
    // A message in the theme's quieter text colour.
    QLabel *addMessage(const QString &message, const QFont &font, int width);

    // A button named `name`; a `width` of 0 leaves it as wide as its label.
    ZeltaTextButton *button(const QString &name, const QString &label, ZeltaTextButtonVariant variant, Sizes size,
                            std::function<void()> onPressed, int width = 0) const;
    // A button that closes the dialog with `result`, as its accept() or reject() would.
    ZeltaTextButton *button(const QString &name, const QString &label, ZeltaTextButtonVariant variant, Sizes size,
                            QDialog::DialogCode result, int width = 0) const;
    // The buttons in one row at the column's end, `spacing` apart (-1: the style's), pushed to
    // the right or, with Qt::AlignHCenter, centred.
    QHBoxLayout *addButtonRow(const QList<QWidget *> &buttons, int spacing = -1,
                              Qt::Alignment alignment = Qt::AlignRight);

private:
    QDialog *dialog_;
    QWidget *card_;
    QVBoxLayout *column_;
    ZeltaTheme theme_;
};

} // namespace kavrin
