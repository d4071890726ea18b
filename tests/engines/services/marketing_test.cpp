/*
 * Runs the marketing event sender against a loopback server and checks when an event goes out,
 * what it carries and what stays behind in the preferences. Each test builds one MarketingRun,
 * then varies its domain, stored counter or the server's behaviour before sending. The outcome is
 * read from the requests the server recorded, the preferences and the captured log.
 */
#include "engines/services/marketing.h"

#include "base/async/detached.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "run_task.h"
#include "services_sim.h"
#include "state/preferences.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// The website is services-sim on loopback, named as the run's stand-in.
struct MarketingRun {
    test::ServicesSim sim;
    test::FakeClock clock{test::FakeClock::Mode::manual};
    MemoryPreferences preferences;
    // Members are initialised in the order they stand, so sim must come before domain, and
    // preferences and clock before events.
    QString domain = sim.url();
    // Both callbacks hold this and read domain and sim when called, so a test can change domain
    // after the sender exists; a copied or moved MarketingRun would leave them pointing at the old
    // object.
    std::shared_ptr<MarketingEvents> events = MarketingEvents::create(
        MarketingOptions{.domainName = [this] { return domain; },
                         .mayReceiveToken =
                             [this](const QUrl &base) {
                                 return isTokenBase(
                                     base, [](const QString &address) { return QUrl(address).host() == u"kavrin.app"_s; },
                                     sim.url());
                             }},
        preferences, clock);

    void send(const QString &event) { test::runTask(events->sendBrevoEvent(u"token-1"_s, event)); }
};

TEST(Marketing, TheFirstCallSendsOncePerEventAndTheCounterStopsTheRest) {
    MarketingRun run;
    test::LogCapture log;
    run.send(u"import_clicked"_s);
    run.send(u"import_clicked"_s);
    run.send(u"export_clicked"_s);

    const auto events = run.sim.brevoEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["authorization"], "Bearer token-1");
    EXPECT_EQ(events[0]["content_type"], "application/json");
    EXPECT_EQ(events[0]["body"], (nlohmann::ordered_json{{"event_name", "import_clicked"}}));
    EXPECT_EQ(events[1]["body"]["event_name"], "export_clicked");
    // One delivered event stores 2 rather than 1, so the second call finds 2, sends nothing and
    // leaves it there.
    EXPECT_EQ(run.preferences.value(u"import_clicked"_s), QVariant(2));
    EXPECT_TRUE(log.contains(u"event: import_clicked, count: 2"_s));
    EXPECT_FALSE(log.lines().join(u'\n').contains(u"token-1"_s));
}

TEST(Marketing, AnErrorStatusStoresNothingAndTheNextCallSendsAgain) {
    MarketingRun run;
    test::LogCapture log;
    run.sim.setBrevoStatus(500);
    run.send(u"import_add_to_queue_clicked"_s);
    EXPECT_FALSE(run.preferences.contains(u"import_add_to_queue_clicked"_s));
    EXPECT_TRUE(log.contains(u"Error event: "_s));

    run.sim.setBrevoStatus(200);
    run.send(u"import_add_to_queue_clicked"_s);
    // The server also records the request it answered with 500, so the two are one failure and one
    // delivery.
    EXPECT_EQ(run.sim.brevoEvents().size(), 2u);
    EXPECT_EQ(run.preferences.value(u"import_add_to_queue_clicked"_s), QVariant(2));
}

TEST(Marketing, TheTokenGoesToNoOtherAddress) {
    MarketingRun run;
    const QString otherLoopback = u"http://127.0.0.1:%1"_s.arg(run.sim.port() == 1 ? 2 : run.sim.port() - 1);
    // Two of these do have the accepted host, one over plain http and one with a user name, so the
    // host check in MarketingRun alone would not turn them down.
    for (const QString &domain : {u"https://evil.example"_s, u"http://kavrin.app"_s, otherLoopback,
                                  u"https://kavrin.app.evil.example"_s, u"https://user@kavrin.app"_s, u""_s,
                                  u"not an address"_s}) {
        SCOPED_TRACE(domain.toStdString());
        test::LogCapture log;
        run.domain = domain;
        run.send(u"export_clicked"_s);
        EXPECT_TRUE(log.contains(u"Error event: "_s));
        EXPECT_FALSE(run.preferences.contains(u"export_clicked"_s));
    }
    EXPECT_EQ(run.sim.brevoEvents().size(), 0u);
}

TEST(Marketing, AStoredCounterThatIsNoIntegerIsAnErrorAndSendsNothing) {
    MarketingRun run;
    for (const QVariant &stored : {QVariant(u"two"_s), QVariant(1.5), QVariant(true)}) {
        SCOPED_TRACE(stored.toString().toStdString());
        test::LogCapture log;
        run.preferences.setValue(u"import_clicked"_s, stored);
        run.send(u"import_clicked"_s);
        EXPECT_TRUE(log.contains(u"Error event: "_s));
    }
    // A settings file hands integers back as text.
    run.preferences.setValue(u"import_clicked"_s, u"2"_s);
    run.send(u"import_clicked"_s);
    // Text "2" is read as the number, which counts as already sent, so zero covers all four calls.
    EXPECT_EQ(run.sim.brevoEvents().size(), 0u);
}

TEST(Marketing, ACallWhileTheSameEventIsOnItsWayDoesNothing) {
    MarketingRun run;
    run.sim.hold(u"/api/brevo/event"_s);
    bool firstDone = false;
    // The run and the flag are parameters, not captures: the lambda object dies at the end of this
    // statement, while the coroutine frame keeps its parameters until the task ends.
    startDetached([](MarketingRun &r, bool &done) -> QCoro::Task<> {
        co_await r.events->sendBrevoEvent(u"token-1"_s, u"import_clicked"_s);
        done = true;
    }(run, firstDone));
    ASSERT_TRUE(test::spinUntil([&] { return run.sim.heldRequests(u"/api/brevo/event"_s) == 1; }));
    run.send(u"import_clicked"_s); // returns at once
    EXPECT_FALSE(firstDone);
    run.sim.release(u"/api/brevo/event"_s);
    ASSERT_TRUE(test::spinUntil([&] { return firstDone; }));
    EXPECT_EQ(run.sim.brevoEvents().size(), 1u);
    EXPECT_EQ(run.preferences.value(u"import_clicked"_s), QVariant(2));
}

} // namespace
} // namespace kavrin
