#include "engines/services/posthog_client.h"

#include "base/config/zelta_config.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "run_task.h"
#include "services_sim.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

PostHogOptions simOptions(const test::ServicesSim &sim) { return {sim.url(), u"phc_project"_s}; }

TEST(PostHogClient, EventsArriveWithTheKeyAndTheDistinctId) {
    test::ServicesSim sim;
    PostHogClient analytics(simOptions(sim), systemClock());
    const QString anonymous = analytics.distinctId();
    test::runTask(analytics.capture(u"app opened"_s, {{"daw", "Pro Tools"}}));
    test::runTask(analytics.identify(u"user-1"_s, {{"email", "ana@example.com"}, {"daw", {{"Logic Pro", "11.0"}}}}));
    test::runTask(analytics.capture(u"login"_s));
    test::runTask(analytics.screen(u"Import Screen"_s, {{"daw", "Logic Pro"}}));

    const ordered_json events = sim.events();
    ASSERT_EQ(events.size(), 4u);
    for (const auto &event : events) {
        EXPECT_EQ(event.at("api_key"), "phc_project");
    }
    EXPECT_EQ(events[0].at("event"), "app opened");
    EXPECT_EQ(events[0].at("distinct_id"), anonymous.toStdString());
    EXPECT_EQ(events[0].at("properties").at("daw"), "Pro Tools");

    EXPECT_EQ(events[1].at("event"), "$identify");
    EXPECT_EQ(events[1].at("distinct_id"), "user-1");
    EXPECT_EQ(events[1].at("properties").at("$anon_distinct_id"), anonymous.toStdString());
    EXPECT_EQ(events[1].at("properties").at("$set"),
              (ordered_json{{"email", "ana@example.com"}, {"daw", {{"Logic Pro", "11.0"}}}}));

    EXPECT_EQ(events[2].at("event"), "login");
    EXPECT_EQ(events[2].at("distinct_id"), "user-1");
    EXPECT_EQ(events[3].at("event"), "$screen");
    EXPECT_EQ(events[3].at("properties").at("$screen_name"), "Import Screen");

    analytics.reset();
    EXPECT_NE(analytics.distinctId(), u"user-1"_s);
    EXPECT_NE(analytics.distinctId(), anonymous);
}

// A small event and one listing a session's tracks, which is made ready away from the caller's
// thread: both leave with their secrets taken out and everything else as it was.
TEST(PostHogClient, SecretsAreTakenOutBeforeAnEventLeaves) {
    const std::string jwt = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJl";
    for (const int tracks : {0, 400}) {
        SCOPED_TRACE(tracks);
        test::ServicesSim sim;
        PostHogClient analytics(simOptions(sim), systemClock());
        ordered_json event = {
            {"log", "[2024-05-01T14:03:07.123] refresh_token=Xy12abc9QrT then Authorization: Bearer " + jwt +
                        "\n[2024-05-01T14:03:07.124] imported 3 tracks"},
            {"password", "hunter2"},
            {"nested", {{"samply_token", "s3cr3t"}, {"count", 3}}}};
        if (tracks > 0) {
            event["tracks"] = ordered_json::array();
            for (int t = 0; t < tracks; ++t) {
                event["tracks"].push_back({{"name", "Kick " + std::to_string(t)}, {"api_key", "k3y" + std::to_string(t)}});
            }
        }
        test::runTask(analytics.capture(u"log"_s, std::move(event)));
        const ordered_json properties = sim.events().at(0).at("properties");
        const std::string text = properties.dump();
        for (const char *secret : {"Xy12abc9QrT", "hunter2", "s3cr3t", "c2lnbmF0dXJl", "eyJ", "k3y"}) {
            EXPECT_EQ(text.find(secret), std::string::npos) << secret << " left the machine";
        }
        EXPECT_NE(properties.at("log").get<std::string>().find("imported 3 tracks"), std::string::npos);
        EXPECT_EQ(properties.at("nested").at("count"), 3);
        EXPECT_EQ(properties.at("$lib"), "kavrin");
        if (tracks > 0) {
            ASSERT_EQ(properties.at("tracks").size(), std::size_t(tracks));
            EXPECT_EQ(properties.at("tracks").back().at("name"), "Kick " + std::to_string(tracks - 1));
        }
    }
}

TEST(PostHogClient, AFailureNeverReachesTheCaller) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    test::ServicesSim sim;

    const struct {
        QString host;
        QString apiKey;
        bool timeRunsOut;
        QString logged;
    } cases[] = {
        {u"http://127.0.0.1:%1"_s.arg(port), u"k"_s, false, u"Analytics: could not send login: The analytics service could not be reached"_s},
        {u"http://127.0.0.1:%1"_s.arg(silent.serverPort()), u"k"_s, true, u"Analytics: could not send login: The analytics service did not answer within 30 s"_s},
        {sim.url(), QString(), false, u"Analytics: could not send login: the service answered with status 401"_s},
    };
    for (const auto &c : cases) {
        test::FakeClock clock;
        if (!c.timeRunsOut) {
            clock.holdAfter(0);
        }
        PostHogClient analytics({c.host, c.apiKey}, clock);
        test::LogCapture log;
        EXPECT_NO_THROW(test::runTask(analytics.capture(u"login"_s)));
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join(u'\n').toStdString();
    }
}

TEST(PostHogClient, OptionsComeFromTheConfiguration) {
    const auto options = PostHogOptions::fromConfig(
        ZeltaConfig::fromText(u"POSTHOG_HOST=https://eu.example\nPOSTHOG_API_KEY=phc_1\n"_s));
    EXPECT_EQ(options.host, u"https://eu.example"_s);
    EXPECT_EQ(options.apiKey, u"phc_1"_s);
}

} // namespace
} // namespace kavrin
