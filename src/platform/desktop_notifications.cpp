#include "platform/desktop_notifications.h"

#include "core/utils/log.h"

namespace kavrin {

namespace {

class SilentNotification final : public DesktopNotification {
public:
    void show(const QString &) override {}
    void close() override {}
};

} // namespace

std::unique_ptr<DesktopNotification> UnavailableDesktopNotifications::create(const QString &title) {
    if (!reported_) {
        reported_ = true;
        logInfo(QStringLiteral("Desktop notifications are not available on this platform (\"") +
                title + QStringLiteral("\" not shown)"));
    }
    return std::make_unique<SilentNotification>();
}

DesktopNotifications &platformNotifications() {
    // macOS's notification centre needs the app bundle's identity; until that exists every
    // platform gets the logged stand-in.
    static UnavailableDesktopNotifications notifications;
    return notifications;
}

} // namespace kavrin
