/*
 * Builds the prompt that sends the user to the export settings and runs the way there.
 * showDecisionDialog() shows it on the root navigator, waits for its result and, on acceptance
 * only, starts goToExportSettings(), which clears the navigator down to its first route before it
 * opens the page.
 */
#include "features/export/internal/new_category_prompt.h"

#include "features/export/export_settings.h"
#include "ui/shell/app_context.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/theme/zelta_font.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {
constexpr int kTextWidth = 450;
} // namespace

NewCategoryPrompt::NewCategoryPrompt(QWidget *parent) : PopupBackdrop(new DialogCard(12), parent) {
    setObjectName(u"newCategoryPrompt"_s);
    setWindowTitle(u"Add a New Category?"_s);
    DialogBuilder build(*this, {.spacing = 12});
    build.addTitle(zeltaFont(20, QFont::DemiBold), kTextWidth);
    QLabel *body = build.addMessage(u"To add a new category, you will be redirected to the export settings, where you "
                                    u"can create categories and link sourcing routes."_s,
                                    zeltaFont(14), kTextWidth);
    body->setFixedSize(kTextWidth, 88);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ZeltaTextButton *cancel =
        build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::sm, QDialog::Rejected);
    cancel->setFixedSize(109, 30);
    ZeltaTextButton *add =
        build.button(u"addCategory"_s, u"Add category"_s, ZeltaTextButtonVariant::primary, Sizes::sm, QDialog::Accepted);
    add->setFixedSize(125, 30);
    build.addButtonRow({cancel, add}, 10);
}

// The anchor is only checked for null; the prompt's parent is the root navigator. If either is
// missing, this completes at once and shows nothing.
QCoro::Task<> showDecisionDialog(QWidget *anchor, AppContext &context) {
    Navigator *root = context.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return;
    }
    auto *prompt = new NewCategoryPrompt(root);
    root->showPopup(prompt);
    if (co_await waitForRouteLeft(prompt) == QDialog::Accepted) {
        // Started detached, so this coroutine ends here while the page may stay open for long; the
        // context must outlive both.
        startDetachedShown(context, goToExportSettings(context));
    }
}

QCoro::Task<> goToExportSettings(AppContext &context) {
    // The navigator is looked up again; without one, only the clearing is skipped.
    if (Navigator *root = context.navigatorKey.currentState()) {
        root->popToFirst();
    }
    co_await showExportSettings(context);
}

} // namespace kavrin
