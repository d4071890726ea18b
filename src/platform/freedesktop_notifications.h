#pragma once

#include "platform/desktop_notifications.h"

#include <QDBusConnection>

#include <memory>

namespace kavrin {

// The freedesktop notification service (org.freedesktop.Notifications) on a D-Bus bus. Calls are
// sent without waiting: a notification shown again before its first answer replaces it once the
// answer names it, and a close waits for that name too. When no service answers, this logs once
// that notifications are not available and shows nothing.
class FreedesktopNotifications final : public DesktopNotifications {
public:
    // `appName` is what the service shows as the sender.
    FreedesktopNotifications(QDBusConnection bus, QString appName);
    ~FreedesktopNotifications() override;

    void setAppName(const QString &appName);

    std::unique_ptr<DesktopNotification> create(const QString &title) override;
    std::unique_ptr<DesktopNotification> createLasting(const QString &title) override;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace kavrin
