#include "ui/shell/app_context.h"

#include "base/async/errors.h"
#include "ui/shell/screen_factories.h"

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

template <typename T>
T &need(T *service, const QString &name) {
    if (service == nullptr) {
        throw StateError(name + u" is not available in this run"_s);
    }
    return *service;
}

} // namespace

FileDialogs &fileDialogsOf(const AppContext &context) {
    return need(context.fileDialogs, u"The file dialog"_s);
}

SupabaseClient &backendOf(const AppContext &context) {
    return need(context.backend, u"The backend client"_s);
}

ManagerClient &managerOf(const AppContext &context) {
    return need(context.manager, u"The manager client"_s);
}

UrlOpener &urlOpenerOf(const AppContext &context) {
    return need(context.urlOpener, u"The URL opener"_s);
}

PostHogClient &analyticsOf(const AppContext &context) {
    return need(context.analytics, u"The analytics client"_s);
}

Permissions &permissionsOf(const AppContext &context) {
    return need(context.permissions, u"The permission probes"_s);
}

SystemInfo &systemInfoOf(const AppContext &context) {
    return need(context.systemInfo, u"The system facts"_s);
}

Clock &clockOf(const AppContext &context) { return need(context.clock, u"The clock"_s); }

DesktopNotifications &notificationsOf(const AppContext &context) {
    return need(context.notifications, u"The desktop notifications"_s);
}

void throwMissingService(const char *name) {
    throw StateError(u"The service "_s + QString::fromLatin1(name) + u" is not available in this run"_s);
}

void throwMissingScreen(const char *name) {
    throw StateError(u"The screen "_s + QString::fromLatin1(name) + u" is not available in this run"_s);
}

} // namespace kavrin
