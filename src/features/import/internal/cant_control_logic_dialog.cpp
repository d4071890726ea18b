/*
 * Builds a frameless modal dialog around a message and wraps it as a coroutine that finishes when
 * the dialog is left. showCantControlLogicDialog() returns a callable holding its own copy of the
 * needs; each call goes to showAndWait(), which finds the navigator, shows a new dialog and waits
 * for its route to go.
 */
#include "features/import/internal/cant_control_logic_dialog.h"

#include "ui/controls/zelta_text_button.h"
#include "ui/platform/window_compositing.h"
#include "ui/shell/dialog_builder.h"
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

// Rich text only for the line height: the message is escaped, so none of it becomes markup.
QString spacedLines(const QString &text) {
    // Escaping comes before the line breaks are put in; the other way round, the <br> tags would
    // be escaped and shown as text.
    QString html = text.toHtmlEscaped();
    html.replace(u'\n', u"<br>"_s);
    // A line height of 1.35 becomes 135%. The message is appended after arg() has run, so a "%1"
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
    keepRoundedShape(this, kRadius);
    DialogBuilder build(*this, *this, {.padding = {kPadding, kPadding, kPadding, kPadding}, .spacing = 12});
    build.addTitle(zeltaFont(17, QFont::DemiBold), kTextWidth);
    // Added empty and filled once the format is rich text, so the markup from spacedLines() is
    // never taken as plain text.
    QLabel *body = build.addMessage({}, zeltaFont(13), kTextWidth);
    body->setTextFormat(Qt::RichText);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setText(spacedLines(message));
    build.column()->addSpacing(8);

    ZeltaTextButton *settings = build.button(u"Open Settings"_s, u"Open Settings"_s, ZeltaTextButtonVariant::secondary,
                                             Sizes::md, std::move(openSettings));
    ZeltaTextButton *ok = build.button(u"OK"_s, u"OK"_s, ZeltaTextButtonVariant::primary, Sizes::md, QDialog::Accepted);
    build.addButtonRow({settings, ok}, 8);
    ok->setFocus();
}

// With a translucent window Qt paints no background of its own, so the rounded surface is drawn
// here.
void CantControlLogicDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    fillRoundedRect(painter, QRectF(rect()), kRadius, themeOf(this).colorScheme.surface);
}

namespace {

// The parameters are taken by value so that the coroutine's frame owns them across the wait.
// Without a current navigator it completes at once: nothing is shown and openSettings is never
// run.
QCoro::Task<> showAndWait(ImportNeeds needs, QString message, std::function<QCoro::Task<>()> openSettings) {
    Navigator *navigator = needs.navigatorKey.currentState();
    if (navigator == nullptr) {
        co_return;
    }
    // The presenter is held weakly, so an open dialog doesn't keep it alive. Each press starts its
    // own detached task, which the dialog doesn't wait for.
    auto *dialog = new CantControlLogicDialog(message, [presenter = std::weak_ptr(needs.errorPresenter), openSettings = std::move(openSettings)] {
        startDetachedShown(presenter, openSettings());
    });
    navigator->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace

ShowCantControlLogic showCantControlLogicDialog(ImportNeeds needs) {
    return [needs](QString message, std::function<QCoro::Task<>()> openSettings) {
        return showAndWait(needs, std::move(message), std::move(openSettings));
    };
}

} // namespace kavrin
