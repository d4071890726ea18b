/*
 * Chooses the desktop notification service for the platform and hands out one shared instance.
 * Where no service can be reached, a fallback takes its place, so callers use the same interface
 * either way.
 */
#include "platform/desktop_notifications.h"

#include "base/utils/log.h"

#if !defined(Q_OS_MACOS)
#include "platform/freedesktop_notifications.h"

#include <QCoreApplication>
#endif

namespace kavrin {

namespace {

// Gives callers a real object to show and close when nothing can be displayed.
class SilentNotification final : public DesktopNotification {
public:
    void show(const QString &) override {}
    void close() override {}
};

} // namespace

std::unique_ptr<DesktopNotification> UnavailableDesktopNotifications::create(const QString &title) {
    // Logs once per service object, so only the first title appears in the log.
    if (!reported_) {
        reported_ = true;
        logInfo(QStringLiteral("Desktop notifications are not available on this platform (\"") +
                title + QStringLiteral("\" not shown)"));
    }
    return std::make_unique<SilentNotification>();
}

#if defined(Q_OS_MACOS)

DesktopNotifications &platformNotifications() {
    // macOS's notification centre needs the app bundle's identity, which this build doesn't have.
    static UnavailableDesktopNotifications notifications;
    return notifications;
}

void setUpPlatformNotifications(const QString &) {}

#else

namespace {

std::unique_ptr<DesktopNotifications> desktopNotificationService() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::make_unique<UnavailableDesktopNotifications>();
    }
    return std::make_unique<FreedesktopNotifications>(bus, QCoreApplication::applicationName());
}

DesktopNotifications &service() {
    // Built on first use and kept, so the session bus is tested just once.
    static const std::unique_ptr<DesktopNotifications> notifications = desktopNotificationService();
    return *notifications;
}

} // namespace

DesktopNotifications &platformNotifications() { return service(); }

void setUpPlatformNotifications(const QString &applicationName) {
    // The cast gives null when the fallback was chosen, and the name is then ignored.
    if (auto *freedesktop = dynamic_cast<FreedesktopNotifications *>(&service())) {
        freedesktop->setAppName(applicationName);
    }
}

#endif

} // namespace kavrin
