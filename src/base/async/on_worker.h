#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <type_traits>
#include <utility>

namespace kavrin {

// Runs `work` on Qt's thread pool and hands its result to the awaiting coroutine by moving it.
// Awaiting the QFuture itself copies the result onto the awaiting thread and frees the future's
// own copy there when its watcher goes: for a parsed answer of thousands of values, that is the
// very work that was sent away from the UI thread. Exceptions stay as QtConcurrent carries them.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work &>> onWorker(Work work) {
    using Result = std::invoke_result_t<Work &>;
    const std::shared_ptr<Result> made =
        co_await QtConcurrent::run([work = std::move(work)]() mutable { return std::make_shared<Result>(work()); });
    co_return std::move(*made);
}

} // namespace kavrin
