#pragma once

#include "base/async/cancellation.h"
#include "base/async/clock.h"
#include "engines/repositories/http_answer_reader.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace kavrin {

// Bounds on a call; none by default, so a peer that accepts and never answers is waited for.
// `connect` runs until the request has been sent, `receive` from then until the answer is complete.
// `owner` is what the call and its limits belong to: once it is cancelled the call ends with
// CancelledError and its limits end without touching the clock again, so the clock need only
// outlive the owner.
struct HttpBounds {
    std::optional<std::chrono::milliseconds> connect;
    std::optional<std::chrono::milliseconds> receive;
    CancellationToken owner = {};
};

struct HttpRequest {
    QByteArray verb = "GET";
    QUrl url;
    HttpHeaders headers;
    // Sent with its length; none sends no body and no length.
    std::optional<QByteArray> body;
};

// An answer as it came, or why none came.
struct HttpTransfer {
    enum class Outcome { answered, failed, connectTimedOut, receiveTimedOut };
    Outcome outcome = Outcome::failed;
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(QByteArrayView name) const { return headerValue(headers, name); }
};

// The HTTP/1.1 connections of one client of a companion on this machine, kept open from one
// request to the next. A request runs on the calling (UI) thread's event loop: an answer is read
// in as few system calls as it came in, and no thread is woken for it. A kept connection the peer
// has closed meanwhile is found out before the answer begins, and the request goes once more on a
// new one. Never through a proxy.
class HttpConnections {
public:
    HttpConnections();
    HttpConnections(const HttpConnections &) = delete;
    HttpConnections &operator=(const HttpConnections &) = delete;
    // Ends the requests under way with CancelledError.
    ~HttpConnections();

    // Sends the request to the URL's host and port. Fails only with CancelledError (the owner
    // or these connections went); every other end is the transfer's outcome.
    QCoro::Task<HttpTransfer> send(Clock &clock, HttpRequest request, HttpBounds bounds);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace kavrin
