#include "features/settings/import/settings_dialogs.h"

#include "shared/shell/app_context.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"


using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

QCoro::Task<> showPlaceholder(QWidget *context, AppContext &access, const QString &name) {
    Navigator *root = access.navigatorKey.currentState();
    if (root == nullptr || context == nullptr) {
        co_return;
    }
    auto *dialog = new PlaceholderDialog(name);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace

QCoro::Task<> showStripSilenceOverlay(QWidget *context, AppContext &access) {
    co_await showPlaceholder(context, access, u"showStripSilenceOverlay"_s);
}

QCoro::Task<> showStripSilenceLogicOverlay(QWidget *context, AppContext &access) {
    co_await showPlaceholder(context, access, u"showStripSilenceLogicOverlay"_s);
}

QCoro::Task<> showStereoMonoConversionOverlay(QWidget *context, AppContext &access) {
    co_await showPlaceholder(context, access, u"showStereoMonoConversionOverlay"_s);
}

} // namespace kavrin
