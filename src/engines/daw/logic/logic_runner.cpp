/*
 * Finds out which of Logic's names is running and makes scripts written for "Logic Pro" address
 * that process before osascript gets them. The lookup asks pgrep, first for the remembered name
 * and then for the known ones in order, and stores what it finds in a cache that copies of a
 * runner share. Each lookup copies its members into locals before its first wait, so the runner
 * object itself may go meanwhile.
 */
#include "engines/daw/logic/logic_runner.h"

#include "base/async/errors.h"
#include "engines/services/applescript_runner.h"

using namespace Qt::StringLiterals;

namespace kavrin {

QString quotedAppleScript(const QString &text) { return appleScriptString(text); }

QString withLogicProcessName(const QString &script, const QString &processName) {
    if (processName == QLatin1String(logicProcessNames[0])) {
        return script;
    }
    const QString quoted = quotedAppleScript(processName);
    QString result = script;
    // The closing quote is part of the searched text, so a script already rewritten to "Logic Pro
    // Creator Studio" doesn't match again.
    result.replace(u"process \"Logic Pro\""_s, u"process "_s + quoted);
    result.replace(u"application \"Logic Pro\""_s, u"application "_s + quoted);
    return result;
}

LogicScriptRunner::LogicScriptRunner(ProcessRunner &processes, std::shared_ptr<LogicProcessNameCache> cache)
    : processes_(&processes), cache_(std::move(cache)) {}

namespace {

QCoro::Task<bool> isRunning(ProcessRunner &processes, QString name,
                            std::optional<std::chrono::milliseconds> killLimit) {
    // `-x` wants the whole name to match; without it "Logic Pro" would also be found when only
    // "Logic Pro Creator Studio" runs.
    ProcessRequest request{u"pgrep"_s, {u"-x"_s, name}, {}, std::nullopt, LimitKind::StopWaiting};
    if (killLimit) {
        request.limit = killLimit;
        request.limitKind = LimitKind::Kill;
    }
    const auto result = co_await processes.run(std::move(request));
    // An empty result means the limit struck only when one was set; without a limit it falls
    // through and counts as not running.
    if (!result && killLimit) {
        throw TimeoutError(processTimeoutText(u"pgrep"_s, *killLimit));
    }
    co_return result && result->exitCode == 0;
}

} // namespace

QCoro::Task<std::optional<QString>> LogicScriptRunner::runningLogicProcessName() const {
    ProcessRunner &processes = *processes_;
    const auto cache = cache_;
    const auto killLimit = lookupKillLimit_;
    if (cache->name) {
        if (co_await isRunning(processes, *cache->name, killLimit)) {
            // A copy: QCoro's co_return moves from any lvalue it is given, which would empty the cache.
            co_return std::optional<QString>(cache->name);
        }
        // The remembered name has quit, so both names are tried afresh: at most three pgrep calls
        // in all. A lookup that throws never gets here and leaves the cache as it was.
        cache->name.reset();
    }
    for (const char *candidate : logicProcessNames) {
        const QString name = QString::fromLatin1(candidate);
        if (co_await isRunning(processes, name, killLimit)) {
            cache->name = name;
            co_return name;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<QString> LogicScriptRunner::logicProcessName() const {
    const auto running = co_await runningLogicProcessName();
    // The fallback is the name scripts are written with, so withLogicProcessName hands them back
    // unchanged.
    co_return running.value_or(QString::fromLatin1(logicProcessNames[0]));
}

QCoro::Task<ProcessResult> LogicScriptRunner::runLogicScript(QString script) const {
    ProcessRunner &processes = *processes_;
    const QString name = co_await logicProcessName();
    AppleScriptRunner runner(processes);
    co_return co_await runner.runScript(withLogicProcessName(script, name));
}

LogicScriptRunner LogicScriptRunner::withLookupKillLimit(std::chrono::milliseconds limit) const {
    LogicScriptRunner bounded = *this;
    // Only the copy gets the limit; the name cache stays shared with the original.
    bounded.lookupKillLimit_ = limit;
    return bounded;
}

QCoro::Task<std::optional<ProcessResult>>
LogicScriptRunner::runLogicScriptBounded(QString script, std::chrono::milliseconds limit) const {
    ProcessRunner &processes = *processes_;
    // `limit` doesn't cover this lookup, which has its own per-pgrep limit when
    // withLookupKillLimit set one, so the whole call can take longer than `limit`.
    const QString name = co_await logicProcessName();
    AppleScriptRunner runner(processes);
    co_return co_await runner.runScriptBounded(withLogicProcessName(script, name), limit);
}

} // namespace kavrin
