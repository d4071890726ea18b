#include "app/samply_wiring.h"

#include "engines/services/samply_client.h"
#include "fake_clock.h"
#include "run_task.h"
#include "services_sim.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/samply_token.h"
#include "ui/shell/app_context.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(SamplyWiring, TakesOnlyALoopbackStandIn) {
    const LinkGlobals defaults = LinkGlobals::defaults();
    const std::pair<QString, bool> cases[] = {
        {u""_s, false},
        {u"http://127.0.0.1:4000"_s, true},
        {u"http://localhost:4000/"_s, true},
        {u"http://samply.example"_s, false},
        {u"https://samply.app"_s, false},
        {u"http://user@127.0.0.1:4000"_s, false},
    };
    for (const auto &[standIn, taken] : cases) {
        SCOPED_TRACE(standIn.toStdString());
        LinkGlobals globals = defaults;
        applySamplyStandIn(globals, standIn);
        if (!taken) {
            EXPECT_EQ(globals.samplyBaseApiUrl, defaults.samplyBaseApiUrl);
            EXPECT_EQ(globals.samplyLoginUrl, defaults.samplyLoginUrl);
            EXPECT_EQ(globals.isSamplyActive, defaults.isSamplyActive);
            continue;
        }
        const QString base = standIn.endsWith(u'/') ? standIn.chopped(1) : standIn;
        EXPECT_EQ(globals.samplyBaseApiUrl, base);
        EXPECT_EQ(globals.samplyLoginUrl, base + u"/samply/login"_s);
        EXPECT_TRUE(globals.isSamplyActive);
    }
}

// The website's links and marketing events of a stand-in run reach services-sim, never the real host.
TEST(WebsiteStandIn, TakesOnlyALoopbackStandIn) {
    const LinkGlobals defaults = LinkGlobals::defaults();
    struct Case {
        QString standIn;
        QString domain; // empty: the defaults stay
        QString domainNoScheme;
    };
    const Case cases[] = {
        {u""_s, {}, {}},
        {u"http://127.0.0.1:4000"_s, u"http://127.0.0.1:4000"_s, u"127.0.0.1:4000"_s},
        {u"http://localhost:4000/"_s, u"http://localhost:4000"_s, u"localhost:4000"_s},
        {u"http://kavrin.example"_s, {}, {}},
        {u"https://kavrin.app"_s, {}, {}},
        {u"http://user@127.0.0.1:4000"_s, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.standIn.toStdString());
        LinkGlobals globals = defaults;
        applyWebsiteStandIn(globals, c.standIn);
        EXPECT_EQ(globals.domainName, c.domain.isEmpty() ? defaults.domainName : c.domain);
        EXPECT_EQ(globals.domainNameNoScheme, c.domain.isEmpty() ? defaults.domainNameNoScheme : c.domainNoScheme);
        // The website address and the Samply address are separate settings: taking the first must
        // leave the second at its default.
        EXPECT_EQ(globals.samplyBaseApiUrl, defaults.samplyBaseApiUrl);
    }
}

// The run's cache lists the projects of the run's Samply address and fetches again, once, each
// time the token revision moves (as the deep link, Login and Logout move it).
TEST(SamplyWiring, TheCacheFollowsTheTokenRevisionOfTheRun) {
    test::ServicesSim sim;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    AppContext context{providers};
    // The simulator's address goes in before anything is fetched, so the list requests land where
    // listed() can count them.
    applySamplyStandIn(context.linkGlobals, sim.url());
    const auto samply = wireSamply(context, clock);
    ASSERT_NE(context.samply, nullptr);
    ASSERT_NE(context.samplyProjects, nullptr);
    const QString token = test::ServicesSim::samplyToken();
    // Counts the requests of the "list" route alone, so that creating a project below does not
    // disturb the total.
    const auto listed = [&] {
        int count = 0;
        for (const auto &request : sim.samplyRequests()) {
            count += request["route"] == "list" ? 1 : 0;
        }
        return count;
    };
    // Asks the cache anew on every poll. The count of 1 checked afterwards therefore also shows
    // that repeated calls to entry() do not each send a request.
    const auto ready = [&] { return context.samplyProjects->entry(token).status == SamplyProjects::Entry::Status::ready; };

    ASSERT_TRUE(test::spinUntil(ready));
    EXPECT_EQ(context.samplyProjects->entry(token).projects.size(), 2);
    EXPECT_EQ(listed(), 1);

    test::runTask(context.samply->createProject(u"Third"_s, token));
    // Moving the revision is what makes the cache drop its two projects. The entry must stop being
    // ready at that moment, or the wait below could end on the old list; the total then goes from
    // 1 to 2 requests.
    auto revision = providers.read(samplyTokenRevisionProvider);
    revision->setValue(revision->value() + 1);
    ASSERT_TRUE(test::spinUntil(ready));
    EXPECT_EQ(context.samplyProjects->entry(token).projects.size(), 3);
    EXPECT_EQ(listed(), 2);
}

} // namespace
} // namespace kavrin
