#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace kavrin::test {

namespace detail {

template<typename T>
struct Outcome {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template<typename T>
QCoro::Task<> finish(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
    if (outcome->loop != nullptr) {
        outcome->loop->quit();
    }
}

} // namespace detail

// Runs a task to its end by turning the event loop, and returns its value or rethrows its failure;
// `onTurn` runs every few milliseconds while it waits (a test moves a manual clock there once the
// task waits on it). The guard only ends a test that would otherwise hang; no test relies on it
// passing.
template<typename T, typename OnTurn>
T runTaskTurning(QCoro::Task<T> task, OnTurn onTurn, std::chrono::milliseconds guard = std::chrono::seconds(20)) {
    auto outcome = std::make_shared<detail::Outcome<T>>();
    QEventLoop loop;
    outcome->loop = &loop;
    detail::finish<T>(std::move(task), outcome);
    if (!outcome->done) {
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, &loop, [&] { onTurn(); });
        turn.start(5);
        QTimer::singleShot(guard, &loop, &QEventLoop::quit);
        loop.exec();
    }
    outcome->loop = nullptr;
    if (!outcome->done) {
        throw std::runtime_error("the task did not finish");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

// runTaskTurning with nothing to do between turns.
template<typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds guard = std::chrono::seconds(20)) {
    return runTaskTurning(std::move(task), [] {}, guard);
}

// Turns the event loop until `condition` holds (or the guard passes); returns whether it held.
template<typename Condition>
bool spinUntil(Condition condition, std::chrono::milliseconds guard = std::chrono::seconds(20)) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            loop.quit();
        }
    });
    QTimer::singleShot(guard, &loop, &QEventLoop::quit);
    if (condition()) {
        return true;
    }
    poll.start(5);
    loop.exec();
    return condition();
}

} // namespace kavrin::test
