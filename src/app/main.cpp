#include "app/app_quit.h"
#include "app/app_startup.h"
#include "app/guarded_zone.h"
#include "app/startup.h"
#include "base/async/clock.h"
#include "base/async/detached.h"
#include "base/utils/log.h"
#include "base/config/endpoints.h"
#include "base/paths/paths.h"
#include "ui/platform/deep_link_source.h"
#include "ui/platform/media_backend.h"
#include "platform/termination.h"

#include <QProcessEnvironment>

#include <cstdio>

namespace {

// Either hands this launch's links to the app that already runs, or becomes that app: starts up
// and then handles the links it was started with.
QCoro::Task<> startOrHandOver(kavrin::AppStartup &startup, kavrin::DeepLinkSource &links, QStringList launchLinks) {
    const QString name = kavrin::DeepLinkSource::defaultServerName();
    switch (co_await kavrin::listenOrHandOver(links, name, launchLinks, kavrin::systemClock())) {
    case kavrin::LaunchRole::first:
        break;
    case kavrin::LaunchRole::handedOver:
        QCoreApplication::exit(0);
        co_return;
    case kavrin::LaunchRole::unreachable:
        // Two apps would drive the same DAWs and write the same settings.
        kavrin::logDebug(QStringLiteral("Kavrin is already running but did not answer; this launch ends."),
                         kavrin::LogLevel::error);
        std::fputs("Kavrin is already running but did not answer. Try again in a moment.\n", stderr);
        QCoreApplication::exit(1);
        co_return;
    case kavrin::LaunchRole::firstWithoutLinks:
        kavrin::logDebug(QStringLiteral("Links of later launches can't reach this run: ") + name +
                         QStringLiteral(" can't be made"));
        break;
    }
    co_await kavrin::runStartupBody(startup);
    for (const QString &link : launchLinks) {
        links.deliver(link);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    // A start held anywhere (a settings file that blocks, a display that doesn't answer) still
    // ends when asked.
    kavrin::endOnTerminationSignals();
    kavrin::chooseMediaBackend();
    kavrin::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavrin"));
    kavrin::quitOnTerminationSignals(app);
    // Made before the services, so the work it owns ends before they go.
    kavrin::DetachedWork work;

    kavrin::DeepLinkSource links(kavrin::systemClock());
    // The one place that reads where the app's files and peers are.
    const kavrin::Paths paths = kavrin::Paths::system();
    kavrin::AppStartup startup(
        links, paths, kavrin::Endpoints::fromEnvironment(QProcessEnvironment::systemEnvironment(), paths.resourcesDir));
    kavrin::GuardedZone zone(startup.logger(), startup.interceptor(), kavrin::systemClock());

    kavrin::startDetached(
        startOrHandOver(startup, links, kavrin::DeepLinkSource::linksAmong(QCoreApplication::arguments().mid(1))));
    return kavrin::runUntilQuit(work, kavrin::systemClock());
}
