#pragma once

#include "base/async/process_runner.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace kavrin {

// The names Logic Pro runs under, in the order they are looked for.
inline constexpr std::array<const char *, 2> logicProcessNames{"Logic Pro", "Logic Pro Creator Studio"};

// The name Logic Pro was last found running under. One per automations factory, shared by every
// object it makes, so the lookup isn't repeated while Logic keeps running.
struct LogicProcessNameCache {
    std::optional<QString> name;
};

// `text` as an AppleScript string literal: every name, file name or folder that enters a Logic
// script goes through it, so none can end the string and become script code.
QString quotedAppleScript(const QString &text);

// The script with `process "Logic Pro"` and `application "Logic Pro"` addressing `processName`;
// other texts that name Logic (window titles, dialogs) stay as they are. `processName` is one of
// logicProcessNames.
QString withLogicProcessName(const QString &script, const QString &processName);

// Runs Logic's scripts under the name Logic runs as. Copyable; a call needs only the process runner
// to outlive it.
class LogicScriptRunner {
public:
    LogicScriptRunner(ProcessRunner &processes, std::shared_ptr<LogicProcessNameCache> cache);

    // The name of the running Logic process; nothing when neither name runs.
    QCoro::Task<std::optional<QString>> runningLogicProcessName() const;
    // The running name, or "Logic Pro" when Logic doesn't run.
    QCoro::Task<QString> logicProcessName() const;
    // `osascript -e` with the running name put in; no limit. Fails only when osascript can't run.
    QCoro::Task<ProcessResult> runLogicScript(QString script) const;

    // This runner with its pgrep lookups killed past `limit`, for reads that must not hang on a
    // stuck system: a killed lookup fails with a TimeoutError instead of passing for "not running".
    LogicScriptRunner withLookupKillLimit(std::chrono::milliseconds limit) const;
    // runLogicScript with osascript killed past `limit`; nothing then.
    QCoro::Task<std::optional<ProcessResult>> runLogicScriptBounded(QString script,
                                                                    std::chrono::milliseconds limit) const;

    ProcessRunner &processes() const { return *processes_; }

private:
    ProcessRunner *processes_;
    std::shared_ptr<LogicProcessNameCache> cache_;
    std::optional<std::chrono::milliseconds> lookupKillLimit_;
};

} // namespace kavrin
