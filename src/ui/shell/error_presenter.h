#pragma once

#include "base/async/task_scope.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <memory>

namespace kavrin {

struct AppContext;

// Where a failure of work the user started is shown: a snack bar over the window in the app, a
// recorder in tests.
class ErrorPresenter {
public:
    virtual ~ErrorPresenter() = default;
    virtual void present(const QString &text) = 0;
};

// Sends a failure of user-started work to the uncaught-error log and to `presenter` (when there
// still is one). Cancelling is not a failure: a CancelledError is only logged.
void reportShownFailure(const std::exception_ptr &error, const std::weak_ptr<ErrorPresenter> &presenter);

// Starts a task the user asked for without waiting, like startDetached, and shows its failure
// through the presenter (the context's) as well. The presenter is taken now, so the task may
// outlive the context. An empty presenter: the failure is only logged.
template <typename T>
void startDetachedShown(AppContext &context, QCoro::Task<T> task);

std::weak_ptr<ErrorPresenter> errorPresenterOf(const AppContext &context);

// Starts work of an owner (a screen, a dialog, a view model) through its TaskScope: the owner's
// going calls it off, and its failure is shown as startDetachedShown shows one.
template <typename T>
void startOwned(const TaskScope &scope, std::weak_ptr<ErrorPresenter> presenter, QCoro::Task<T> task) {
    scope.start(std::move(task), [presenter = std::move(presenter)](const std::exception_ptr &error) {
        reportShownFailure(error, presenter);
    });
}

template <typename T>
void startOwned(const TaskScope &scope, AppContext &context, QCoro::Task<T> task) {
    startOwned(scope, errorPresenterOf(context), std::move(task));
}

template <typename T>
void startDetachedShown(std::weak_ptr<ErrorPresenter> presenter, QCoro::Task<T> task) {
    [](QCoro::Task<T> running, std::weak_ptr<ErrorPresenter> presenter) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            reportShownFailure(std::current_exception(), presenter);
        }
    }(std::move(task), std::move(presenter));
}

template <typename T>
void startDetachedShown(AppContext &context, QCoro::Task<T> task) {
    startDetachedShown(errorPresenterOf(context), std::move(task));
}

} // namespace kavrin
