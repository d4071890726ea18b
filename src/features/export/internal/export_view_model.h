#pragma once

#include "base/async/cancellation.h"
#include "models/change_notifier.h"
#include "models/export/print_job.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace kavrin {

struct AppContext;

// The state of one print's bounce. Only `failure` carries a field.
class ExportState {
public:
    enum class Kind { idle, preparing, ready, failure };

    static ExportState idle() { return ExportState(Kind::idle); }
    static ExportState preparing() { return ExportState(Kind::preparing); }
    static ExportState ready() { return ExportState(Kind::ready); }
    static ExportState failure(QString message) { return ExportState(Kind::failure, std::move(message)); }

    Kind kind() const { return kind_; }
    bool isFailure() const { return kind_ == Kind::failure; }
    // Empty but for a failure.
    const QString &message() const { return message_; }
    QString toString() const;

    friend bool operator==(const ExportState &, const ExportState &) = default;

private:
    explicit ExportState(Kind kind, QString message = {}) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    QString message_;
};

size_t qHash(const ExportState &state, size_t seed = 0) noexcept;

// Bounces one print through the current DAW's automations and keeps how it ended; each print run
// owns one. The result carries the files and any failure, whatever the DAW threw. Made only
// through create(): a running bounce holds the model, so it outlives its owner.
class ExportViewModel : public ChangeNotifier, public std::enable_shared_from_this<ExportViewModel> {
public:
    static std::shared_ptr<ExportViewModel> create();

    const ExportState &state() const { return state_; }

    // The automations are made anew for every print, so a change of DAW between two prints counts.
    // A bounce that returns early on `stop` ends ready: the caller judges from its own flag. Work
    // called off without a stop (its owner went) did not bounce and did not fail: the state goes
    // back to idle and the CancelledError goes on to the caller.
    QCoro::Task<PrintResult> bounce(AppContext &context, const PrintJob &job, CancellationToken stop);
    void reset();

private:
    ExportViewModel() = default;

    QCoro::Task<PrintResult> bounceJob(AppContext &context, PrintJob job, CancellationToken stop);
    void setState(ExportState state);

    ExportState state_ = ExportState::idle();
};

} // namespace kavrin
