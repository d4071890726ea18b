#pragma once

#include "platform/desktop_notifications.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace kavrin::test {

// Desktop notifications that record what happens to them, in order: "create 1: <title>" (or
// "create lasting 1: <title>"), "show 1: <body>", "close 1", numbered by creation so two notifications can be told apart. A
// notification dropped by its owner records nothing, as a real one stays on screen. Events go
// to `events`, or to the given list so that they interleave with a test's own trace.
class RecordingNotifications final : public DesktopNotifications {
public:
    explicit RecordingNotifications(QStringList *sink = nullptr) : sink_(sink ? sink : &events) {}
    RecordingNotifications(const RecordingNotifications &) = delete;
    RecordingNotifications &operator=(const RecordingNotifications &) = delete;

    std::unique_ptr<DesktopNotification> create(const QString &title) override { return make(u"create", title); }
    std::unique_ptr<DesktopNotification> createLasting(const QString &title) override {
        return make(u"create lasting", title);
    }

    // How many notifications were made so far.
    int created() const { return created_; }

    QStringList events;

private:
    class Recording final : public DesktopNotification {
    public:
        Recording(QStringList *sink, int id) : sink_(sink), id_(id) {}
        void show(const QString &body) override {
            *sink_ << QStringLiteral("show %1: %2").arg(QString::number(id_), body);
        }
        void close() override { *sink_ << QStringLiteral("close %1").arg(id_); }

    private:
        QStringList *sink_;
        int id_;
    };

    std::unique_ptr<DesktopNotification> make(QStringView kind, const QString &title) {
        const int id = ++created_;
        *sink_ << QStringLiteral("%1 %2: %3").arg(kind, QString::number(id), title);
        return std::make_unique<Recording>(sink_, id);
    }

    QStringList *sink_;
    int created_ = 0;
};

} // namespace kavrin::test
