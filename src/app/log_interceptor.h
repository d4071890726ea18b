#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace kavrin {

class Clock;

// Every printed line, buffered for analytics: once the buffer holds more than 400 lines they are
// sent together as one "log" event and the buffer starts again. Lines still buffered when the app
// ends are not sent.
class LogInterceptor {
public:
    static constexpr int kBatchLimit = 400;

    // `send` captures the "log" event with the joined lines; it must not wait.
    using Sender = std::function<void(const QString &batch)>;

    LogInterceptor(Sender send, const Clock &clock);

    void log(const QString &text);

    int buffered() const { return static_cast<int>(buffer_.size()); }

    // "[2024-05-01T14:03:07.123] ": local time, no zone.
    static QString entryPrefix(const QDateTime &time);

private:
    Sender send_;
    const Clock &clock_;
    QStringList buffer_;
    // Sending prints lines of its own (the analytics client's report); those never re-enter.
    bool sending_ = false;
};

} // namespace kavrin
