#pragma once

#include "base/async/clock.h"
#include "base/config/endpoints.h"
#include "engines/repositories/companion_http.h"

#include <QCoroTask>
#include <QString>

namespace kavrin {

// The app's calls to the manager app at `address` (the app's endpoints name it, with the user's secret). Failures are CompanionHttpErrors; no time-out bounds a call by default.
class ManagerClient {
public:
    ManagerClient(CompanionAddress address, Clock &clock, HttpBounds bounds = {});

    // Tells the manager which module the app shows ("import" or "export"); returns its answer.
    QCoro::Task<QString> sendModule(const QString &module);
    QCoro::Task<> logout();
    // Completes once the staged update is installed.
    QCoro::Task<> update();

    // The screens' notices: the Import screen's is fire-and-forget, the Export screen logs the
    // answer or the failure. Neither ever fails.
    QCoro::Task<> sendModuleIgnoringAnswer(const QString &module);
    QCoro::Task<> sendModuleAndLogAnswer(const QString &module);
    // Sign-out: the answer and any failure are ignored.
    QCoro::Task<> logoutIgnoringAnswer();

private:
    QCoro::Task<HttpResponse> get(const QString &pathAndQuery);

    CompanionAddress companion_;
    Clock &clock_;
    HttpBounds bounds_;
    HttpConnections connections_;
};

} // namespace kavrin
