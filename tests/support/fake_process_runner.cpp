/*
 * Scripts process runs from a table of rules that tests fill before the call. run() logs the
 * request, picks a rule and then goes through its outcomes in a fixed order: start failure, hang,
 * hold, outlived limit, plain result. A held run therefore still meets the limit check once it is
 * let go.
 */
#include "fake_process_runner.h"

#include "base/async/errors.h"
#include "base/async/one_shot.h"

namespace kavrin::test {

// The reference points into the rule vector, so finish setting up a rule before adding the next,
// which may move it.
FakeProcessRunner::Rule &FakeProcessRunner::on(const QString &program,
                                               std::optional<QStringList> args) {
    Rule rule;
    rule.program = program;
    rule.args = std::move(args);
    rules_.push_back(std::move(rule));
    return rules_.back();
}

FakeProcessRunner::Rule &FakeProcessRunner::onContaining(const QString &program,
                                                         const QString &argsContain) {
    Rule &rule = on(program);
    rule.argsContain = argsContain;
    return rule;
}

FakeProcessRunner::Rule *FakeProcessRunner::match(const ProcessRequest &request) {
    for (Rule &rule : rules_) {
        if (rule.program != request.program) {
            continue;
        }
        if (rule.args && *rule.args != request.args) {
            continue;
        }
        // The arguments are joined by single spaces, so the text may span several: "-a b" is found
        // in the list "-a", "b".
        if (!rule.argsContain.isEmpty() &&
            !request.args.join(QLatin1Char(' ')).contains(rule.argsContain)) {
            continue;
        }
        // A spent rule is skipped, not failed: with times at 2, the third call falls through to
        // later rules.
        if (rule.times && rule.used >= *rule.times) {
            continue;
        }
        ++rule.used;
        return &rule;
    }
    return nullptr;
}

QCoro::Task<std::optional<ProcessResult>> FakeProcessRunner::run(ProcessRequest request) {
    calls_.push_back(request);
    const Rule *matched = match(request);
    if (matched == nullptr) {
        throw Failure(QStringLiteral("FakeProcessRunner: no rule for %1 %2")
                          .arg(request.program, request.args.join(QLatin1Char(' '))));
    }
    // A copy: rules added while this run waits may move the table.
    const std::optional<Rule> rule = *matched;
    if (rule->startFailure) {
        throw Failure(processStartFailureText(request.program, *rule->startFailure));
    }
    if (rule->hangs) {
        OneShot<void> never;
        const CancellationRegistration gone = never.failOnCancellation(gone_.token(), "The process runner is gone.");
        co_await never.wait();
    }
    if (rule->heldUntil) {
        OneShot<void> held = *rule->heldUntil;
        const CancellationRegistration gone = held.failOnCancellation(gone_.token(), "The process runner is gone.");
        co_await held.wait();
    }
    // Without a limit on the request there is nothing to outlive, and the rule's result is
    // returned.
    if (rule->outlivesLimit && request.limit) {
        if (request.limitKind == LimitKind::Kill) {
            co_return std::nullopt;
        }
        throw TimeoutError(processTimeoutText(request.program, *request.limit));
    }
    co_return rule->result;
}

} // namespace kavrin::test
