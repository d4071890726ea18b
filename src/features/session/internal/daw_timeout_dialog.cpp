/*
 * Builds a small popup for a DAW that gave no answer, shows it on the root navigator and keeps the
 * caller waiting until it has left.
 */
#include "features/session/internal/daw_timeout_dialog.h"

#include "ui/controls/zelta_text_button.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/shell/popup_backdrop.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

QCoro::Task<> showDawTimeoutDialog(NavigatorKey &navigatorKey, QString dawName) {
    Navigator *root = navigatorKey.currentState();
    if (root == nullptr) {
        co_return;
    }
    auto *backdrop = new PopupBackdrop(new DialogCard(14));
    backdrop->setObjectName(u"dawTimeoutDialog"_s);
    backdrop->setWindowTitle(u"Couldn't reach "_s + dawName);
    backdrop->content()->setObjectName(u"dawTimeout"_s);
    // Coloured by the window it opens over, which it is not yet a part of.
    const ZeltaTheme theme = themeOf(root);
    DialogBuilder build(*backdrop, {.padding = {24, 24, 24, 20}, .spacing = 12, .fitContent = false});
    build.column()->addWidget(
        build.text(u"title"_s, backdrop->windowTitle(), zeltaFont(16, QFont::Bold), theme.colorScheme.onSurface, 420));
    const QString message =
        dawName + u" didn't respond in time. Make sure it's open and not waiting on a dialog, then try again."_s;
    // Made empty and filled below, once the label has been switched to rich text, which the line
    // height needs.
    QLabel *body = build.text(u"message"_s, {}, zeltaFont(13), theme.colorScheme.onSurfaceVariant, 420);
    body->setTextFormat(Qt::RichText);
    // The message is escaped before it goes into the markup, so a DAW name containing & or < is
    // shown as written.
    body->setText(u"<div style=\"line-height: 130%;\">"_s + message.toHtmlEscaped() + u"</div>"_s);
    build.column()->addWidget(body);
    build.column()->addSpacing(4);
    ZeltaTextButton *ok = build.button(u"OK"_s, u"OK"_s, ZeltaTextButtonVariant::primary, Sizes::md, QDialog::Accepted);
    build.column()->addWidget(ok, 0, Qt::AlignHCenter);
    root->showPopup(backdrop);
    // Focus is set after the popup is shown, so that the keyboard reaches OK straight away.
    ok->setFocus();
    co_await waitForRouteLeft(backdrop);
}

} // namespace kavrin
