#include "app/samply_wiring.h"

#include "base/utils/log.h"
#include "base/utils/loopback.h"
#include "engines/services/samply_client.h"
#include "state/samply_token.h"
#include "ui/shell/app_context.h"

#include <QNetworkAccessManager>
#include <QUrl>

#include <optional>

using namespace Qt::StringLiterals;

namespace kavrin {

// Defined here because the header only forward-declares the member types, and unique_ptr needs
// them complete to delete them.
SamplyServices::SamplyServices() = default;
SamplyServices::~SamplyServices() = default;

std::unique_ptr<SamplyServices> wireSamply(AppContext &context, Clock &clock) {
    auto services = std::make_unique<SamplyServices>();
    services->network = std::make_unique<QNetworkAccessManager>();
    services->client = std::make_unique<SamplyClient>(*services->network, clock,
                                                      [&context] { return context.linkGlobals.samplyBaseApiUrl; });
    // The cache holds a plain pointer to the client. Members are destroyed in reverse order, so
    // the cache goes before the client and the client before the network manager.
    services->projects = std::make_unique<SamplyProjects>(
        [client = services->client.get()](QString token) { return client->listProjects(std::move(token)); });
    services->projects->followRevision(context.providers.read(samplyTokenRevisionProvider));
    context.samply = services->client.get();
    context.samplyProjects = services->projects.get();
    return services;
}


void applySamplyStandIn(LinkGlobals &globals, const QString &standIn) {
    const auto base = loopbackStandIn(standIn, u"Samply"_s);
    if (!base) {
        return;
    }
    globals.samplyBaseApiUrl = *base;
    globals.samplyLoginUrl = *base + u"/samply/login"_s;
    globals.isSamplyActive = true;
}

void applyWebsiteStandIn(LinkGlobals &globals, const QString &standIn) {
    const auto base = loopbackStandIn(standIn, u"website"_s);
    if (!base) {
        return;
    }
    globals.domainName = *base;
    // The authority keeps a port, which the host alone would lose.
    globals.domainNameNoScheme = QUrl(*base).authority();
}

} // namespace kavrin
