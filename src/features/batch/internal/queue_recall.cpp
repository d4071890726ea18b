/*
 * Brackets the recall of a queued session: a flag on the session info goes up at the start and is
 * cleared by a delayed call, and a failure caught on the way is turned into a log line and a snack
 * bar.
 */
#include "features/batch/internal/queue_recall.h"

#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "features/batch/batch_needs.h"
#include "ui/shell/snack_bar.h"
#include "ui/theme/zelta_theme.h"

using namespace Qt::StringLiterals;

namespace kavrin {

void startRecalling(const BatchNeeds &needs) { needs.providers.read(sessionInfoProvider)->setIsBatchRecalling(true); }

void clearRecallingLater(const BatchNeeds &needs) {
    needs.providers.read(sessionInfoProvider)->clearIsBatchRecallingAfter(needs.clock, kRecallingReset);
}

void reportRecallFailure(QWidget *panel, const BatchNeeds &needs, const QString &logPrefix, const QString &error) {
    logDebug(logPrefix + u"Failed to recall session: "_s + error, LogLevel::error);
    // The log line is written first, so a failure is still recorded when the panel is gone.
    if (panel != nullptr) {
        showSnackBar(panel, SnackBar{u"Failed to recall session: "_s + error, std::chrono::seconds(3),
                                     appTheme(panel).errorRed},
                     needs.clock);
    }
}

void finishRecall(QWidget *panel, const BatchNeeds &needs, const QString &logPrefix, const std::exception_ptr &failure) {
    if (!failure) {
        return;
    }
    try {
        // An exception_ptr can't be inspected directly, so it is thrown again to sort it by type.
        // Cancelling is caught first and passed on without being reported.
        std::rethrow_exception(failure);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        reportRecallFailure(panel, needs, logPrefix, errorText(error));
    }
}

} // namespace kavrin
