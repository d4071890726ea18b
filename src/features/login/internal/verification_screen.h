#pragma once

#include "base/async/task_scope.h"
#include "features/login/login_needs.h"

#include <QCoroTask>
#include <QWidget>

#include <chrono>

namespace kavrin {


// Asks the new user to confirm the e-mail address, and returns to the sign-in screen after 30 s
// on the run's clock, confirmed or not. A screen gone by then does nothing.
class VerificatonScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kReturnAfter{30};

    explicit VerificatonScreen(const LoginNeeds &needs, QWidget *parent = nullptr);

private:
    QCoro::Task<> goToLogin();

    LoginNeeds needs_;
    // The return to the sign-in: its wait ends with the screen.
    TaskScope scope_;
};

} // namespace kavrin
