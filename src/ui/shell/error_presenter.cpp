/*
 * Sorts a failure by rethrowing it: a CancelledError is logged at debug level and goes no further,
 * and anything else is reported, then shown. The weak pointer is locked only then, so a presenter
 * that is gone just means no display.
 */
#include "ui/shell/error_presenter.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "ui/shell/app_context.h"

namespace kavrin {

using namespace Qt::StringLiterals;

std::weak_ptr<ErrorPresenter> errorPresenterOf(const AppContext &context) { return context.errorPresenter; }

void reportShownFailure(const std::exception_ptr &error, const std::weak_ptr<ErrorPresenter> &presenter) {
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &cancelled) {
        logDebug(u"Stopped: "_s + cancelled.message());
        return;
    } catch (...) {
    }
    reportUncaughtError(error);
    if (const std::shared_ptr<ErrorPresenter> shown = presenter.lock()) {
        shown->present(errorText(error));
    }
}

} // namespace kavrin
