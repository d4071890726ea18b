#include "app/samply_wiring.h"

#include "core/services/samply_client.h"
#include "core/utils/log.h"
#include "core/utils/loopback.h"
#include "shared/shell/app_context.h"
#include "state/samply_token.h"

#include <QNetworkAccessManager>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace kavrin {

SamplyServices::SamplyServices() = default;
SamplyServices::~SamplyServices() = default;

std::unique_ptr<SamplyServices> wireSamply(AppContext &context, Clock &clock) {
    auto services = std::make_unique<SamplyServices>();
    services->network = std::make_unique<QNetworkAccessManager>();
    services->client = std::make_unique<SamplyClient>(*services->network, clock,
                                                      [&context] { return context.linkGlobals.samplyBaseApiUrl; });
    services->projects = std::make_unique<SamplyProjects>(
        [client = services->client.get()](QString token) { return client->listProjects(std::move(token)); });
    services->projects->followRevision(context.providers.read(samplyTokenRevisionProvider));
    context.samply = services->client.get();
    context.samplyProjects = services->projects.get();
    return services;
}

void applySamplyStandIn(LinkGlobals &globals, const QString &standIn) {
    if (standIn.isEmpty()) {
        return;
    }
    const QUrl url(standIn, QUrl::StrictMode);
    if (!url.isValid() || !isLoopbackHost(url.host()) || !url.userInfo().isEmpty() ||
        (url.scheme() != u"http"_s && url.scheme() != u"https"_s)) {
        logDebug(u"The Samply stand-in %1 is not a loopback address; Samply stays as it is"_s.arg(standIn),
                 LogLevel::error);
        return;
    }
    const QString base = standIn.endsWith(u'/') ? standIn.chopped(1) : standIn;
    globals.samplyBaseApiUrl = base;
    globals.samplyLoginUrl = base + u"/samply/login"_s;
    globals.isSamplyActive = true;
}

} // namespace kavrin
