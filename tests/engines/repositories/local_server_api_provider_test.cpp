#include "engines/repositories/local_server_api_provider.h"

#include "base/async/errors.h"
#include "state/preferences.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

// A stand-in that never reaches a server, for code that takes the local server from the container.
class StandInLocalServer final : public LocalServerApi {
public:
    QCoro::Task<HttpResponse> get(const QString &) override { co_return HttpResponse{}; }
    QCoro::Task<HttpResponse> post(const QString &, std::optional<nlohmann::json>, QueryParameters) override {
        co_return HttpResponse{};
    }
};

TEST(LocalServerApiProvider, IsOnlyWhatTheRunPutsIn) {
    using namespace Qt::StringLiterals;
    // No address of its own: a run that forgot to put one in fails loudly, and can try again.
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    EXPECT_THROW(container.read(localServerApiProvider), StateError);
    EXPECT_FALSE(container.isCreated(localServerApiProvider));
    auto repository = std::make_shared<LocalServerRepository>(u"http://localhost:5001"_s, systemClock());
    container.overrideWith<LocalServerApi>(localServerApiProvider, repository);
    EXPECT_EQ(container.read(localServerApiProvider), repository);

    ProviderContainer withStandIn(std::make_shared<MemoryPreferences>());
    auto standIn = std::make_shared<StandInLocalServer>();
    withStandIn.overrideWith<LocalServerApi>(localServerApiProvider, standIn);
    EXPECT_EQ(withStandIn.read(localServerApiProvider), standIn);
}

} // namespace
} // namespace kavrin
