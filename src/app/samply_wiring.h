#pragma once

#include "base/config/app_info.h"

#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace kavrin {

class Clock;
class SamplyClient;
class SamplyProjects;
struct AppContext;

// The run's Samply client and project cache. Lives as long as the context that points at it.
struct SamplyServices {
    SamplyServices();
    ~SamplyServices();

    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<SamplyClient> client;
    std::unique_ptr<SamplyProjects> projects;
};

// Makes the client, which reads the context's Samply address at each call, and the cache, which
// fetches again whenever samplyTokenRevisionProvider moves, and puts both in the context.
std::unique_ptr<SamplyServices> wireSamply(AppContext &context, Clock &clock);

// A run against the stand-ins: Samply's API and sign-in page are services-sim's and Samply is on.
// A stand-in that is not a loopback http(s) address is ignored.
void applySamplyStandIn(LinkGlobals &globals, const QString &standIn);

// A run against the stand-ins: the maker's website (marketing events, account and help pages) is
// services-sim's. A stand-in that is not a loopback http(s) address is ignored.
void applyWebsiteStandIn(LinkGlobals &globals, const QString &standIn);

} // namespace kavrin
