/*
 * Tells the user to switch Pro Tools to English and lets the caller await the dialog's going. The
 * dialog is a card in a dimming pop-up, filled through a builder; the show functions find the
 * navigator by its key, hand it the dialog and resume once that route has left.
 */
#include "ui/shell/pro_tools_english_dialog.h"

#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

QString setProToolsToEnglishBody() {
    return u"Zelta automates Pro Tools through its English menu names, so automation can't run while Pro Tools "
           u"is set to another language.\n\n"
           u"Set Pro Tools to English (System Settings → General → Language & Region, add Pro Tools under "
           u"“Applications” and choose English — or change your Mac's language), then restart Pro Tools and try "
           u"again."_s;
}

ProToolsEnglishDialog::ProToolsEnglishDialog(QWidget *parent)
    : PopupBackdrop(new DialogCard(ProToolsEnglishDialog::kRadius), parent) {
    setWindowTitle(QString::fromUtf8(setProToolsToEnglishTitle));
    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.padding = {kPadding, kPadding, kPadding, kPadding}, .spacing = 12});
    build.addTitle(zeltaFont(17, QFont::DemiBold), kTextWidth);
    build.addMessage(setProToolsToEnglishBody(), zeltaFont(kFontSize), kTextWidth)
        ->setTextInteractionFlags(Qt::TextSelectableByMouse);
    build.column()->addSpacing(8);
    ZeltaTextButton *ok = build.button(u"OK"_s, u"OK"_s, ZeltaTextButtonVariant::primary, Sizes::md, QDialog::Accepted);
    build.addButtonRow({ok});
    ok->setFocus();
}

QCoro::Task<> showProToolsEnglishDialog(AppContext &context) {
    return showProToolsEnglishDialog(context.navigatorKey);
}

QCoro::Task<> showProToolsEnglishDialog(NavigatorKey &root) {
    Navigator *navigator = root.currentState();
    // With no live navigator the task completes without showing anything, so a caller can't tell
    // this from a dialog that was closed.
    if (navigator == nullptr) {
        co_return;
    }
    auto *dialog = new ProToolsEnglishDialog;
    navigator->showPopup(dialog);
    // The navigator deletes the dialog as it leaves, so the pointer must not be used after this
    // wait; the result is dropped.
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin
