/*
 * Guards the access to the services an AppContext points to, any of which may be null in a given
 * run. There are two moments of checking: requireWired tests a list of services up front, and the
 * ...Of accessors test one service at each use. Both report a missing one as a StateError worded
 * with serviceName, so the switches there and in isWired have to cover the same Service values.
 */
#include "ui/shell/app_context.h"

#include "base/async/errors.h"
#include "ui/shell/screen_factories.h"

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

[[noreturn]] void throwNotWired(Service service) {
    QString name = serviceName(service);
    // Capitalised to open the sentence: "the clock" gives "The clock is not available in this
    // run". Indexing needs a name that isn't empty, which serviceName ensures on every path.
    name[0] = name[0].toUpper();
    throw StateError(name + u" is not available in this run"_s);
}

// Turns a pointer that may be null into a reference, so callers of the accessors need no null
// check. Ownership stays where it was.
template <typename T>
T &need(T *service, Service which) {
    if (service == nullptr) {
        throwNotWired(which);
    }
    return *service;
}

} // namespace

QString serviceName(Service service) {
    switch (service) {
    case Service::backend:
        return u"the backend client"_s;
    case Service::manager:
        return u"the manager client"_s;
    case Service::urlOpener:
        return u"the URL opener"_s;
    case Service::analytics:
        return u"the analytics client"_s;
    case Service::permissions:
        return u"the permission probes"_s;
    case Service::systemInfo:
        return u"the system facts"_s;
    case Service::fileDialogs:
        return u"the file dialog"_s;
    case Service::notifications:
        return u"the desktop notifications"_s;
    case Service::clock:
        return u"the clock"_s;
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new Service is left out of the switch.
    return u"a service"_s;
}

bool isWired(const AppContext &context, Service service) {
    switch (service) {
    case Service::backend:
        return context.backend != nullptr;
    case Service::manager:
        return context.manager != nullptr;
    case Service::urlOpener:
        return context.urlOpener != nullptr;
    case Service::analytics:
        return context.analytics != nullptr;
    case Service::permissions:
        return context.permissions != nullptr;
    case Service::systemInfo:
        return context.systemInfo != nullptr;
    case Service::fileDialogs:
        return context.fileDialogs != nullptr;
    case Service::notifications:
        return context.notifications != nullptr;
    case Service::clock:
        return context.clock != nullptr;
    }
    // A value the switch doesn't know counts as not wired, so requireWired throws for it rather
    // than letting it pass.
    return false;
}

void requireWired(const AppContext &context, std::span<const Service> services, const QString &user) {
    // Stops at the first gap, so the order of the list decides which service is named when several
    // are missing; an empty list passes.
    for (const Service service : services) {
        if (!isWired(context, service)) {
            throw StateError(user + u" needs "_s + serviceName(service) + u", which this run has not wired"_s);
        }
    }
}

FileDialogs &fileDialogsOf(const AppContext &context) { return need(context.fileDialogs, Service::fileDialogs); }

SupabaseClient &backendOf(const AppContext &context) { return need(context.backend, Service::backend); }

ManagerClient &managerOf(const AppContext &context) { return need(context.manager, Service::manager); }

UrlOpener &urlOpenerOf(const AppContext &context) { return need(context.urlOpener, Service::urlOpener); }

PostHogClient &analyticsOf(const AppContext &context) { return need(context.analytics, Service::analytics); }

Permissions &permissionsOf(const AppContext &context) { return need(context.permissions, Service::permissions); }

SystemInfo &systemInfoOf(const AppContext &context) { return need(context.systemInfo, Service::systemInfo); }

Clock &clockOf(const AppContext &context) { return need(context.clock, Service::clock); }

DesktopNotifications &notificationsOf(const AppContext &context) {
    return need(context.notifications, Service::notifications);
}

void throwMissingService(const char *name) {
    // The name is read as Latin-1 and put into the message unchanged, without the capital
    // throwNotWired adds.
    throw StateError(u"The service "_s + QString::fromLatin1(name) + u" is not available in this run"_s);
}

void throwMissingScreen(const char *name) {
    throw StateError(u"The screen "_s + QString::fromLatin1(name) + u" is not available in this run"_s);
}

} // namespace kavrin
