#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

namespace kavrin {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The value of the named header (any case), the first when it came more than once; empty when it
// did not come.
QByteArray headerValue(const HttpHeaders &headers, QByteArrayView name);

// Reads one HTTP/1.x answer from the bytes a connection brings, in whatever pieces they come: its
// head, then a body of the stated length, in chunks, or up to the close. Informational answers
// (100 Continue) before it are passed over.
class HttpAnswerReader {
public:
    enum class State { reading, complete, malformed };

    // A head longer than this is no companion's; the answer is malformed.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;

    // Takes the next bytes. Bytes that come after a complete answer make it malformed: nothing
    // was asked for them.
    State take(QByteArrayView bytes);
    // The peer closed the connection: an answer that runs to the close is complete now, any other
    // that has not ended is cut short (malformed).
    State closed();

    State state() const { return state_; }
    // Whether any byte of an answer came.
    bool started() const { return started_; }
    std::optional<int> status() const { return status_; }
    QByteArray header(QByteArrayView name) const { return headerValue(headers_, name); }
    const HttpHeaders &headers() const { return headers_; }
    const QByteArray &body() const { return body_; }
    QByteArray takeBody() { return std::exchange(body_, {}); }
    // Whether the connection may carry the next request: the answer said where it ends and did
    // not ask to close.
    bool keepsConnection() const { return state_ == State::complete && keepAlive_; }

private:
    enum class Stage { head, sized, chunkSize, chunkData, chunkEnd, trailers, toClose, done };

    State parse();
    bool readHead(qsizetype headEnd);
    // The next line ending in CRLF from pending_, without it; none while it has not all come.
    std::optional<QByteArray> nextLine();
    State fail();

    QByteArray pending_;
    qsizetype at_ = 0;
    State state_ = State::reading;
    Stage stage_ = Stage::head;
    bool started_ = false;
    bool keepAlive_ = false;
    std::optional<int> status_;
    HttpHeaders headers_;
    QByteArray body_;
    qint64 left_ = 0;
};

} // namespace kavrin
