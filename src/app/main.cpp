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

namespace {

// Either hands this launch's links to the app that already runs, or becomes that app: starts up
// and then handles the links it was started with.
QCoro::Task<> startOrHandOver(kavrin::AppStartup &startup, kavrin::DeepLinkSource &links, QStringList launchLinks) {
    const QString name = kavrin::DeepLinkSource::defaultServerName();
    if (!co_await links.listen(name)) {
        if (co_await kavrin::sendToRunningInstance(name, launchLinks, kavrin::systemClock())) {
            QCoreApplication::exit(0);
            co_return;
        }
        kavrin::logDebug(QStringLiteral("Links of later launches can't reach this run: ") + name +
                         QStringLiteral(" is taken"));
    }
    co_await kavrin::runStartupBody(startup);
    for (const QString &link : launchLinks) {
        links.deliver(link);
    }
}

} // namespace

int main(int argc, char *argv[]) {
    kavrin::chooseMediaBackend();
    kavrin::GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavrin"));
    kavrin::quitOnTerminationSignals(app);

    kavrin::DeepLinkSource links(kavrin::systemClock());
    // The one place that reads where the app's files and peers are.
    const kavrin::Paths paths = kavrin::Paths::system();
    kavrin::AppStartup startup(
        links, paths, kavrin::Endpoints::fromEnvironment(QProcessEnvironment::systemEnvironment(), paths.resourcesDir));
    kavrin::GuardedZone zone(startup.logger(), startup.interceptor(), kavrin::systemClock());

    kavrin::startDetached(
        startOrHandOver(startup, links, kavrin::DeepLinkSource::linksAmong(QCoreApplication::arguments().mid(1))));
    return QApplication::exec();
}
