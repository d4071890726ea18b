#pragma once

#include <QString>

#include <memory>

namespace kavrin {

// One desktop notification, shown again with a new body as work moves on and closed when done.
class DesktopNotification {
public:
    virtual ~DesktopNotification() = default;
    virtual void show(const QString &body) = 0;
    virtual void close() = 0;
};

// The platform's notification centre.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    virtual std::unique_ptr<DesktopNotification> create(const QString &title) = 0;
};

// Where no notification centre is reachable: logs once that notifications are not available
// on this platform, and shows nothing.
class UnavailableDesktopNotifications final : public DesktopNotifications {
public:
    std::unique_ptr<DesktopNotification> create(const QString &title) override;

private:
    bool reported_ = false;
};

// The platform's own notification centre, shared by the app.
DesktopNotifications &platformNotifications();

} // namespace kavrin
