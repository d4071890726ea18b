#include "app/link_dialogs.h"

#include "ui/controls/zelta_text_button.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

QLabel *plainLabel(const QString &text, const QString &name, const QFont &font, const QColor &color,
                   QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setText(text);
    return label;
}

// The width the text takes with no wrapping: its longest line.
int unwrappedWidth(const QLabel &label) {
    const QFontMetrics metrics(label.font());
    int width = 0;
    for (const QString &line : label.text().split(u'\n')) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    // A pixel to spare, so rounding in the layout never wraps the last word.
    return width + 1;
}

} // namespace

LinkDialog::LinkDialog(const QString &title, const QString &message, const QStringList &buttons,
                       QWidget *parent)
    : QDialog(parent) {
    setModal(true);
    setWindowTitle(title);
    const AppleHigTheme hig = appTheme(parent);
    QPalette background = palette();
    background.setColor(QPalette::Window, hig.elevatedBackground);
    setPalette(background);
    setAutoFillBackground(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(10);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    QLabel *heading = plainLabel(title, u"heading"_s, zeltaFont(15, QFont::DemiBold), hig.primaryLabel, this);
    QLabel *body = plainLabel(message, u"message"_s, zeltaFont(13), hig.secondaryLabel, this);
    layout->addWidget(heading);
    layout->addWidget(body);
    layout->addSpacing(6);

    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        const bool last = i == buttons.size() - 1;
        // With two buttons the last one goes on; a single button only closes.
        const int result = buttons.size() > 1 && last ? QDialog::Accepted : QDialog::Rejected;
        auto *button = new ZeltaTextButton(buttons[i],
                                           last ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::secondary,
                                           Sizes::md, [this, result] { done(result); }, this);
        button->setObjectName(buttons[i]);
        row->addWidget(button);
        // Enter takes the button that does nothing: a link that arrives while the user types
        // must not be let through by a keystroke meant for something else.
        if (i == 0) {
            button->setFocus();
        }
    }
    layout->addLayout(row);

    // As wide as the longest line asks, within bounds; longer lines wrap and the height follows.
    int buttonsWidth = 0;
    for (int i = 0; i < row->count(); ++i) {
        if (QWidget *widget = row->itemAt(i)->widget()) {
            buttonsWidth += widget->sizeHint().width() + row->spacing();
        }
    }
    const int textWidth = std::clamp(std::max({unwrappedWidth(*heading), unwrappedWidth(*body), buttonsWidth}),
                                     kMinTextWidth, kMaxTextWidth);
    for (QLabel *label : {heading, body}) {
        label->setFixedSize(textWidth, label->text().isEmpty() ? 0 : label->heightForWidth(textWidth));
    }
}

LinkDialog *LinkDialog::alert(const QString &title, const QString &message, QWidget *parent) {
    return new LinkDialog(title, message, {u"Close"_s}, parent);
}

LinkDialog *LinkDialog::confirmation(const QString &action, QWidget *parent) {
    auto *dialog = new LinkDialog(u"A link asks Kavrin to act"_s,
                                  action + u"?\nOnly go on if you opened this link yourself."_s,
                                  {u"Cancel"_s, u"Continue"_s}, parent);
    return dialog;
}

void LinkDialog::setVisible(bool visible) {
    QDialog::setVisible(visible);
    // QDialog hands the first focus over as if by Tab, which would ring the button on opening;
    // the ring is for focus the keyboard moves.
    if (QWidget *focused = focusWidget(); visible && focused != nullptr) {
        QFocusEvent unmarked(QEvent::FocusIn, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(focused, &unmarked);
    }
}

QString LinkDialog::heading() const { return findChild<QLabel *>(u"heading"_s)->text(); }
QString LinkDialog::message() const { return findChild<QLabel *>(u"message"_s)->text(); }

} // namespace kavrin
