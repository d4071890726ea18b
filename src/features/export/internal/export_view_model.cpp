#include "features/export/internal/export_view_model.h"

#include "base/async/errors.h"
#include "engines/daw/automations/automations.h"
#include "ui/shell/app_context.h"

#include <QHashFunctions>

using namespace Qt::StringLiterals;

namespace kavrin {

QString ExportState::toString() const {
    switch (kind_) {
    case Kind::idle:
        return u"ExportState.idle()"_s;
    case Kind::preparing:
        return u"ExportState.preparing()"_s;
    case Kind::ready:
        return u"ExportState.ready()"_s;
    case Kind::failure:
        break;
    }
    return u"ExportState.failure(message: "_s + message_ + u")"_s;
}

size_t qHash(const ExportState &state, size_t seed) noexcept {
    const size_t kind = ::qHash(int(state.kind()), seed);
    return state.isFailure() ? qHashMulti(seed, int(state.kind()), state.message()) : kind;
}

std::shared_ptr<ExportViewModel> ExportViewModel::create() {
    return std::shared_ptr<ExportViewModel>(new ExportViewModel());
}

void ExportViewModel::setState(ExportState state) {
    if (state == state_) {
        return;
    }
    state_ = std::move(state);
    notifyListeners();
}

void ExportViewModel::reset() { setState(ExportState::idle()); }

QCoro::Task<PrintResult> ExportViewModel::bounce(AppContext &context, const PrintJob &job, CancellationToken stop) {
    return bounceJob(context, job, std::move(stop));
}

QCoro::Task<PrintResult> ExportViewModel::bounceJob(AppContext &context, PrintJob job, CancellationToken stop) {
    const auto self = shared_from_this();
    setState(ExportState::preparing());
    PrintResult result;
    try {
        if (!context.automations) {
            throw StateError("This run has no DAW automations.");
        }
        std::unique_ptr<Automations> automations = context.automations();
        result = co_await automations->bounceMix(job, stop);
    } catch (const CancelledError &) {
        // A stop at a check point is not a failure; the caller reads its own flag.
        if (stop.isCancellationRequested()) {
            setState(ExportState::ready());
            co_return result;
        }
        // Called off because its owner went: no print was made and nothing failed, so the state
        // claims neither, and the caller's run ends here rather than reporting a failure.
        setState(ExportState::idle());
        throw;
    } catch (...) {
        result.failure = errorText(std::current_exception());
    }
    setState(result.failure ? ExportState::failure(*result.failure) : ExportState::ready());
    co_return result;
}

} // namespace kavrin
