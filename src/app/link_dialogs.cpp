#include "app/link_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

QLabel *plainLabel(const QString &text, const QString &name, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

} // namespace

LinkDialog::LinkDialog(const QString &title, const QString &message, const QStringList &buttons,
                       QWidget *parent)
    : QDialog(parent) {
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    QLabel *heading = plainLabel(title, u"heading"_s, this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(plainLabel(message, u"message"_s, this));
    auto *row = new QHBoxLayout();
    row->addStretch();
    for (int i = 0; i < buttons.size(); ++i) {
        auto *button = new QPushButton(buttons[i], this);
        button->setObjectName(buttons[i]);
        const bool last = i == buttons.size() - 1;
        // With two buttons the last one goes on; a single button only closes.
        const int result = buttons.size() > 1 && last ? QDialog::Accepted : QDialog::Rejected;
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        button->setDefault(last);
        row->addWidget(button);
    }
    layout->addLayout(row);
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

QString LinkDialog::heading() const { return findChild<QLabel *>(u"heading"_s)->text(); }
QString LinkDialog::message() const { return findChild<QLabel *>(u"message"_s)->text(); }

} // namespace kavrin
