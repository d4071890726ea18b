#pragma once

#include "base/async/errors.h"

#include <QString>

#include <optional>

namespace kavrin {

// How one step of a run ended, as the engine that ran it tells it and a card shows it: a step is
// ticked only when it did its work.
struct StepOutcome {
    enum class Kind { done, skipped, failed };

    Kind kind = Kind::done;
    // Why a step was skipped or failed; for a done step, what it did when that is worth naming
    // (empty otherwise).
    QString text;

    static StepOutcome done(QString note = {}) { return {Kind::done, std::move(note)}; }
    static StepOutcome skipped(QString reason) { return {Kind::skipped, std::move(reason)}; }
    static StepOutcome failed(QString reason) { return {Kind::failed, std::move(reason)}; }

    bool isDone() const { return kind == Kind::done; }

    bool operator==(const StepOutcome &) const = default;
};

// The worse of two outcomes: a failure over a skip over a done step; the first one's text on a tie.
inline StepOutcome worseOf(const StepOutcome &a, const StepOutcome &b) { return b.kind > a.kind ? b : a; }

// What an import driver tells of the three steps an import card shows; a step the run never
// reached has no outcome.
struct ImportStepOutcomes {
    std::optional<StepOutcome> importing;
    std::optional<StepOutcome> routing;
    std::optional<StepOutcome> stripSilence;

    bool operator==(const ImportStepOutcomes &) const = default;
};

// An import that failed after it began, with what each step came to, so the card shows the step
// that failed rather than ticks or blanks.
class ImportStepsFailure : public Failure {
public:
    ImportStepsFailure(const QString &message, ImportStepOutcomes steps) : Failure(message), steps_(std::move(steps)) {}
    const ImportStepOutcomes &steps() const { return steps_; }

private:
    ImportStepOutcomes steps_;
};

} // namespace kavrin
