#pragma once

#include "base/async/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkRequest>
#include <QString>

#include <chrono>

class QNetworkAccessManager;

namespace kavrin {

// An HTTP answer of any status; only a missing answer is a failure.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

struct HttpCall {
    QByteArray verb; // "GET", "POST", "PUT", …
    QNetworkRequest request;
    QByteArray body;
};

// Sends the call and waits for its answer; a redirect is an answer like any other, never followed. Past `timeout`, as `clock` measures it, the call is
// aborted and fails with a TimeoutError; a call that gets no answer (refused, reset, unknown host)
// fails with "<service> could not be reached: <reason>".
QCoro::Task<HttpAnswer> sendHttp(QNetworkAccessManager &network, Clock &clock,
                                 std::chrono::milliseconds timeout, HttpCall call,
                                 QString service);

} // namespace kavrin
