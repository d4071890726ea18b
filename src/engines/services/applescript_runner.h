#pragma once

#include "base/async/process_runner.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace kavrin {

// Runs AppleScript texts as `osascript -e <script>`: no shell, no stdin, no temporary file.
// Scripts report through `log`, so their answers are read from standard error.
class AppleScriptRunner {
public:
    explicit AppleScriptRunner(ProcessRunner &processes);

    // Runs the script and waits at most `limit`. When the limit passes the script is killed, so it
    // can't act on the DAW after the caller moved on, the fact is logged and nothing is returned.
    // A script's own failure is not judged here: the result comes back as it is.
    QCoro::Task<std::optional<ProcessResult>> runScriptBounded(const QString &script,
                                                                std::chrono::microseconds limit);

    // Runs the script without a limit, or with one that only stops waiting: past `waitLimit` the
    // call fails with a TimeoutError while `osascript` runs on.
    QCoro::Task<ProcessResult> runScript(
        const QString &script, std::optional<std::chrono::milliseconds> waitLimit = std::nullopt);

private:
    ProcessRunner &processes_;
};

// The program and arguments every AppleScript run uses.
ProcessRequest osascriptRequest(const QString &script);

// `text` as an AppleScript string literal, quotes included: backslashes and double quotes are
// escaped, so a name can never end the string and become script code.
QString appleScriptString(const QString &text);

// A menu item of an application's menu bar, addressed through its menu bar item.
QString appleScriptMenuItem(const QString &item, const QString &menu);

// What osascript prints for an error the script didn't catch (some scripts log it themselves).
bool hasExecutionError(const QString &stdErr);

// A script failed when it exited with a code other than 0 or reported an execution error.
bool scriptFailed(const ProcessResult &result);

// Fails with `prefix` followed by the script's standard error when the script failed.
void throwIfScriptFailed(const ProcessResult &result, const QString &prefix);

// "osascript timed out after <s>s — killed", the limit in whole seconds rounded down.
QString osascriptKilledText(std::chrono::microseconds limit);

} // namespace kavrin
