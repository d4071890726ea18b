/*
 * Builds a frameless modal dialog that shows a message beside a way to open settings, and wraps it
 * in a function that callers can await. Each call of the function from showCantControlLogicDialog
 * runs showAndWait, which puts the dialog up through the navigator and ends once its route is
 * left. The context is held by reference throughout, so it must outlive that function and the
 * tasks it starts.
 */
#include "features/import/cant_control_logic_dialog.h"

#include "ui/controls/dialog_text_label.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

QLabel *textLabel(const QString &name, const QFont &font, const QColor &color, QWidget *parent) {
    return dialogTextLabel(name, font, color, CantControlLogicDialog::kTextWidth, parent);
}

// Rich text only for the line height: the message is escaped, so none of it becomes markup.
QString spacedLines(const QString &text) {
    // Escaping comes before the line breaks go in; the other way round the break tags would be
    // escaped too and show as text.
    QString html = text.toHtmlEscaped();
    html.replace(u'\n', u"<br>"_s);
    // A factor of 1.5 would give 150%. The message is appended after arg() has run, so a "%1"
    // inside it stays as written.
    return u"<div style=\"line-height: %1%;\">"_s.arg(qRound(CantControlLogicDialog::kLineHeight * 100)) + html +
           u"</div>"_s;
}

} // namespace

CantControlLogicDialog::CantControlLogicDialog(const QString &message, std::function<void()> openSettings,
                                               QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), message_(message) {
    setModal(true);
    setWindowTitle(QString::fromUtf8(kCantControlLogicTitle));
    // The rounded corners show what lies behind them.
    setAttribute(Qt::WA_TranslucentBackground);
    const ZeltaTheme theme = themeOf(parent);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(12);
    // The dialog keeps to its layout's size hint, so a longer message makes it taller and the user
    // cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QLabel *title = textLabel(u"title"_s, zeltaFont(17, QFont::DemiBold), theme.colorScheme.onSurface, this);
    title->setTextFormat(Qt::PlainText);
    // Reads back the window title, which therefore has to be set before this.
    title->setText(windowTitle());
    QLabel *body = textLabel(u"message"_s, zeltaFont(13), theme.colorScheme.onSurfaceVariant, this);
    body->setTextFormat(Qt::RichText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setText(spacedLines(message));
    layout->addWidget(title);
    layout->addWidget(body);
    layout->addSpacing(8);

    auto *row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    // This button only runs the callback and does not close the dialog itself; OK does, through
    // accept().
    auto *settings = new ZeltaTextButton(u"Open Settings"_s, ZeltaTextButtonVariant::secondary, Sizes::md,
                                         std::move(openSettings), this);
    settings->setObjectName(u"Open Settings"_s);
    auto *ok = new ZeltaTextButton(u"OK"_s, ZeltaTextButtonVariant::primary, Sizes::md, [this] { accept(); }, this);
    ok->setObjectName(u"OK"_s);
    row->addWidget(settings);
    row->addWidget(ok);
    layout->addLayout(row);
    ok->setFocus();
}

void CantControlLogicDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    fillRoundedRect(painter, QRectF(rect()), kRadius, themeOf(this).colorScheme.surface);
}

namespace {

QCoro::Task<> showAndWait(AppContext &context, QString message, std::function<QCoro::Task<>()> openSettings) {
    // Without a navigator nothing is shown and the task ends at once, as if the dialog had been
    // dismissed.
    Navigator *navigator = context.navigatorKey.currentState();
    if (navigator == nullptr) {
        co_return;
    }
    // Each press starts a new settings task, which the wait below does not await.
    auto *dialog = new CantControlLogicDialog(message, [&context, openSettings = std::move(openSettings)] {
        startDetachedShown(context, openSettings());
    });
    navigator->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace

ShowCantControlLogic showCantControlLogicDialog(AppContext &context) {
    return [&context](QString message, std::function<QCoro::Task<>()> openSettings) {
        return showAndWait(context, std::move(message), std::move(openSettings));
    };
}

} // namespace kavrin
