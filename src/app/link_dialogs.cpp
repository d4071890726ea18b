#include "app/link_dialogs.h"

#include "ui/shell/dialog_builder.h"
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

    DialogBuilder build(*this, *this, {.padding = {kPadding, kPadding, kPadding, kPadding}, .spacing = 10});
    QLabel *heading = build.text(u"heading"_s, title, zeltaFont(15, QFont::DemiBold), hig.primaryLabel, kMaxTextWidth);
    QLabel *body = build.text(u"message"_s, message, zeltaFont(13), hig.secondaryLabel, kMaxTextWidth);
    for (QLabel *label : {heading, body}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        build.column()->addWidget(label);
    }
    build.column()->addSpacing(6);

    QList<QWidget *> shown;
    for (int i = 0; i < buttons.size(); ++i) {
        const bool last = i == buttons.size() - 1;
        // With two buttons the last one goes on; a single button only closes.
        const auto result = buttons.size() > 1 && last ? QDialog::Accepted : QDialog::Rejected;
        shown << build.button(buttons[i], buttons[i],
                              last ? ZeltaTextButtonVariant::primary : ZeltaTextButtonVariant::secondary, Sizes::md,
                              result);
    }
    QHBoxLayout *row = build.addButtonRow(shown, 8);
    // Enter takes the button that does nothing: a link that arrives while the user types must not
    // be let through by a keystroke meant for something else.
    shown.front()->setFocus();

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
