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

// The platform's notification centre. Dropping a notification leaves it as it is on screen.
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;
    virtual std::unique_ptr<DesktopNotification> create(const QString &title) = 0;
    // One that stays on screen until the user dismisses it, where the centre can keep one.
    virtual std::unique_ptr<DesktopNotification> createLasting(const QString &title) { return create(title); }
};

// Where no notification centre is reachable: logs once that notifications are not available
// on this platform, and shows nothing.
class UnavailableDesktopNotifications final : public DesktopNotifications {
public:
    std::unique_ptr<DesktopNotification> create(const QString &title) override;

private:
    bool reported_ = false;
};

// The platform's own notification centre, shared by the app: the freedesktop service on the
// session bus where there is one, else the logged stand-in.
DesktopNotifications &platformNotifications();
// Names the app to that centre as the sender of its notifications.
void setUpPlatformNotifications(const QString &applicationName);

} // namespace kavrin
