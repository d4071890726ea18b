/*
 * Reads one HTTP/1.x answer piece by piece as its bytes arrive, without touching a socket. take()
 * adds bytes to pending_, and parse() moves at_ through them from stage to stage until it needs
 * more or the answer is complete. The head decides how the body is measured: by chunks, by
 * Content-Length, or by the connection's close. closed() therefore completes a body of the last
 * kind, and makes any other unfinished answer malformed.
 */
#include "engines/repositories/http_answer_reader.h"

#include <algorithm>

namespace kavrin {

namespace {

// Whether a comma-separated header value names `token`, in any case.
bool namesToken(const QByteArray &value, QByteArrayView token) {
    const QList<QByteArray> parts = value.split(',');
    return std::any_of(parts.begin(), parts.end(), [token](const QByteArray &part) {
        return part.trimmed().compare(token, Qt::CaseInsensitive) == 0;
    });
}

// Checks for digits first because toLongLong() would also accept a sign: "-1", "+5" and an empty
// text give nothing, as does a number too large for qint64.
std::optional<qint64> decimal(const QByteArray &text) {
    const QByteArray trimmed = text.trimmed();
    if (trimmed.isEmpty() || !std::all_of(trimmed.begin(), trimmed.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

// Bytes that come after the answer is complete make it malformed; an empty view changes nothing in
// any state.
HttpAnswerReader::State HttpAnswerReader::take(QByteArrayView bytes) {
    if (bytes.isEmpty()) {
        return state_;
    }
    if (state_ != State::reading) {
        return fail();
    }
    started_ = true;
    // Drops the bytes already read only once they fill half the buffer, so small reads don't each
    // move the rest: with at_ at 600 of 1000, 400 bytes move to the front.
    if (at_ > 0 && at_ >= pending_.size() / 2) {
        pending_.remove(0, at_);
        at_ = 0;
    }
    pending_.append(bytes);
    return parse();
}

HttpAnswerReader::State HttpAnswerReader::closed() {
    if (state_ != State::reading) {
        return state_;
    }
    if (stage_ == Stage::toClose) {
        stage_ = Stage::done;
        keepAlive_ = false;
        return state_ = State::complete;
    }
    return fail();
}

// The first of several headers with the same name wins; a missing one gives a null array.
QByteArray headerValue(const HttpHeaders &headers, QByteArrayView name) {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

HttpAnswerReader::State HttpAnswerReader::fail() {
    keepAlive_ = false;
    return state_ = State::malformed;
}

// Without a whole line at_ stays put, so the same line can be tried again once more bytes are in.
std::optional<QByteArray> HttpAnswerReader::nextLine() {
    const qsizetype end = pending_.indexOf("\r\n", at_);
    if (end < 0) {
        return std::nullopt;
    }
    QByteArray line = pending_.mid(at_, end - at_);
    at_ = end + 2;
    return line;
}

// headEnd is where the closing "\r\n\r\n" starts, hence the 4. Lines are split at '\n' and
// trimmed() takes off the '\r'.
bool HttpAnswerReader::readHead(qsizetype headEnd) {
    const QList<QByteArray> lines = pending_.mid(at_, headEnd - at_).split('\n');
    at_ = headEnd + 4;
    // "HTTP/1.1 200 OK"
    const QByteArray statusLine = lines.front().trimmed();
    const QList<QByteArray> parts = statusLine.split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/1.") || parts[0].size() != 8 || parts[1].size() != 3) {
        return false;
    }
    const std::optional<qint64> status = decimal(parts[1]);
    if (!status || *status < 100) {
        return false;
    }
    headers_.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        headers_.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    status_ = int(*status);
    // stage_ stays at head, so parse() forgets this status and looks for another head.
    if (*status < 200) {
        // An interim answer; the real one follows.
        return true;
    }
    const bool http11 = parts[0] == "HTTP/1.1";
    const QByteArray connection = header("Connection");
    keepAlive_ = http11 ? !namesToken(connection, "close") : namesToken(connection, "keep-alive");
    // The order counts: these two statuses have no body whatever their headers say, and chunked
    // goes before a Content-Length.
    if (*status == 204 || *status == 304) {
        stage_ = Stage::done;
    } else if (namesToken(header("Transfer-Encoding"), "chunked")) {
        stage_ = Stage::chunkSize;
    } else if (const QByteArray length = header("Content-Length"); !length.isNull()) {
        const std::optional<qint64> size = decimal(length);
        if (!size) {
            return false;
        }
        // Repeated lengths must agree, or the body's end would depend on which one is believed: 5
        // and 5 pass, 5 and 7 don't.
        for (const auto &[key, value] : headers_) {
            if (key.compare("Content-Length", Qt::CaseInsensitive) == 0 && decimal(value) != size) {
                return false;
            }
        }
        left_ = *size;
        // Reserves at most 16 MiB up front, whatever length the head claims; a longer body grows
        // as its bytes come in.
        body_.reserve(qsizetype(std::min<qint64>(*size, 16 << 20)));
        stage_ = left_ > 0 ? Stage::sized : Stage::done;
    } else {
        keepAlive_ = false;
        stage_ = Stage::toClose;
    }
    return true;
}

// Each round handles one stage: a break goes on with the bytes at hand, a return waits for more or
// ends the reading.
HttpAnswerReader::State HttpAnswerReader::parse() {
    for (;;) {
        switch (stage_) {
        case Stage::head: {
            const qsizetype headEnd = pending_.indexOf("\r\n\r\n", at_);
            if (headEnd < 0) {
                return pending_.size() - at_ > kMaxHeadBytes ? fail() : state_;
            }
            if (headEnd - at_ > kMaxHeadBytes || !readHead(headEnd)) {
                return fail();
            }
            break;
        }
        case Stage::sized:
        case Stage::chunkData: {
            const qsizetype take = qsizetype(std::min<qint64>(left_, pending_.size() - at_));
            body_.append(QByteArrayView(pending_).sliced(at_, take));
            at_ += take;
            left_ -= take;
            if (left_ > 0) {
                return state_;
            }
            stage_ = stage_ == Stage::sized ? Stage::done : Stage::chunkEnd;
            break;
        }
        // The size is hexadecimal and anything after ';' is ignored: "1a;x=y" announces 26 bytes.
        // Size 0 marks the last chunk.
        case Stage::chunkSize: {
            const auto line = nextLine();
            if (!line) {
                return pending_.size() - at_ > kMaxHeadBytes ? fail() : state_;
            }
            const qsizetype extension = line->indexOf(';');
            const QByteArray size = (extension < 0 ? *line : line->left(extension)).trimmed();
            bool ok = false;
            left_ = size.toLongLong(&ok, 16);
            if (!ok || size.isEmpty() || left_ < 0) {
                return fail();
            }
            stage_ = left_ == 0 ? Stage::trailers : Stage::chunkData;
            break;
        }
        case Stage::chunkEnd: {
            const auto line = nextLine();
            if (!line) {
                // Two bytes are enough to tell a line end from stray data; with fewer, wait.
                return pending_.size() - at_ >= 2 ? fail() : state_;
            }
            if (!line->isEmpty()) {
                return fail();
            }
            stage_ = Stage::chunkSize;
            break;
        }
        // Trailer lines are dropped up to the empty line. An answer ending in "0\r\n\r\n" has
        // none, so the first line read here finishes it.
        case Stage::trailers: {
            const auto line = nextLine();
            if (!line) {
                return pending_.size() - at_ > kMaxHeadBytes ? fail() : state_;
            }
            if (line->isEmpty()) {
                stage_ = Stage::done;
            }
            break;
        }
        case Stage::toClose:
            body_.append(QByteArrayView(pending_).sliced(at_));
            at_ = pending_.size();
            return state_;
        case Stage::done:
            // Surplus bytes in the same piece are refused too, so nothing carries over into a next
            // answer.
            if (at_ < pending_.size()) {
                return fail();
            }
            pending_.clear();
            at_ = 0;
            return state_ = State::complete;
        }
        if (stage_ == Stage::head && status_ && *status_ < 200) {
            // The interim answer's head is read; read the next one.
            status_.reset();
        }
    }
}

} // namespace kavrin
