/*
 * Stamps each printed line, gathers the lines and hands them to the sender as one newline-joined
 * batch.
 */
#include "app/log_interceptor.h"

#include "base/async/clock.h"

namespace kavrin {

LogInterceptor::LogInterceptor(Sender send, const Clock &clock) : send_(std::move(send)), clock_(clock) {}

QString LogInterceptor::entryPrefix(const QDateTime &time) {
    return QLatin1Char('[') + time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           QStringLiteral("] ");
}

void LogInterceptor::log(const QString &text) {
    if (sending_) {
        return;
    }
    buffer_ << entryPrefix(clock_.now()) + text;
    // Checked after the append: the 401st line triggers the batch and is part of it.
    if (buffer_.size() <= kBatchLimit) {
        return;
    }
    const QString batch = buffer_.join(QLatin1Char('\n'));
    // Emptied before the sender is tested, so the buffer stays bounded without one.
    buffer_.clear();
    if (!send_) {
        return;
    }
    sending_ = true;
    try {
        send_(batch);
    } catch (...) {
        sending_ = false;
        throw;
    }
    sending_ = false;
}

} // namespace kavrin
