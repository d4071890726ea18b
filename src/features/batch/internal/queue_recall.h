#pragma once

#include <QString>

#include <exception>

#include <chrono>

class QWidget;

namespace kavrin {

struct BatchNeeds;

// How long a recall keeps the session poll from taking the reopened session for a changed one.
inline constexpr std::chrono::milliseconds kRecallingReset{500};

// Raises the recalling flag of the session info.
void startRecalling(const BatchNeeds &needs);
// Clears the recalling flag kRecallingReset from now on the needs' clock, without waiting; the
// next recall's start calls that off, so the flag stands while its session opens.
void clearRecallingLater(const BatchNeeds &needs);
// A recall that failed: the log line (`logPrefix` + the reason) and, while `panel` is there, the
// snack bar "Failed to recall session: <error>" for 3 s in the error red.
void reportRecallFailure(QWidget *panel, const BatchNeeds &needs, const QString &logPrefix, const QString &error);
// The end of a recall's guarded block: nothing without a failure; a closed owner's cancelling
// goes on to the caller; any other failure is reported.
void finishRecall(QWidget *panel, const BatchNeeds &needs, const QString &logPrefix, const std::exception_ptr &failure);

} // namespace kavrin
