#include "features/batch/batch_rename.h"

#include "shared/shell/app_context.h"
#include "shared/shell/navigator.h"
#include "shared/shell/placeholder_page.h"


using namespace Qt::StringLiterals;

namespace kavrin {

QCoro::Task<> batchRename(QWidget *context, AppContext &appContext) {
    Navigator *root = appContext.navigatorKey.currentState();
    if (root == nullptr || context == nullptr) {
        co_return;
    }
    auto *dialog = new PlaceholderDialog(u"batchRename"_s);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin
