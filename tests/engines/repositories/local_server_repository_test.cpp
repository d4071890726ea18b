/*
 * Runs the repository's calls over HTTP against a test server and checks what comes back: decoded
 * answers, the body and query a POST carries, and the error text of each kind of failure. Time
 * comes from a fake clock, so the connect and receive limits are checked by the delays asked of it
 * and not by waiting. The last tests leave a call hanging to see what may end it: nothing by
 * default, or the owner's cancellation token.
 */
#include "engines/repositories/local_server_repository.h"

#include "base/async/task_scope.h"

#include "fake_clock.h"
#include "run_task.h"
#include "standin_http_server.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// The stand-in local server: JSON and plain answers, error statuses, a body that isn't the JSON
// it claims to be, an echo of what a POST carried, and a call that is never answered.
void standinRoutes(test::StandinHttpServer &self, httplib::Server &server) {
    server.Get("/get_selected_tracks", [](const httplib::Request &, httplib::Response &response) {
        response.set_content(R"({"tracks":[{"id":"t1","name":"Kick"}]})", "application/json");
    });
    server.Get("/drag", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("ok", "text/plain");
    });
    server.Get("/broken", [](const httplib::Request &, httplib::Response &response) {
        // Status 200 and a JSON content type with a body that can't be parsed, so the failure can
        // only come from decoding it.
        response.set_content("{not json", "application/json");
    });
    server.Get("/missing", [](const httplib::Request &, httplib::Response &response) { response.status = 404; });
    server.Post("/missing", [](const httplib::Request &, httplib::Response &response) { response.status = 404; });
    server.Get("/crash", [](const httplib::Request &, httplib::Response &response) { response.status = 500; });
    server.Get("/hang", self.neverAnswer());
    server.Post("/echo", [](const httplib::Request &request, httplib::Response &response) {
        nlohmann::json echoed{{"contentType", request.get_header_value("Content-Type")},
                              {"body", request.body},
                              {"threshold", request.get_param_value("threshold_param")},
                              {"name", request.get_param_value("name")}};
        response.set_content(echoed.dump(), "application/json");
    });
}

class LocalServerRepositoryTest : public ::testing::Test {
protected:
    // A new server and clock for each test, so delays recorded in one never show in another.
    test::StandinHttpServer server{standinRoutes};
    test::FakeClock clock;
};

TEST_F(LocalServerRepositoryTest, DecodesJsonAnswersAndKeepsOtherBodiesAsText) {
    LocalServerRepository repository(server.baseUrl(), clock);
    const HttpResponse tracks = test::runTask(repository.getSelectedTracks());
    EXPECT_EQ(tracks.status, 200);
    EXPECT_EQ(tracks.data["tracks"][0]["name"], "Kick");
    EXPECT_EQ(test::runTask(repository.get(u"/drag?x1=1&y1=2"_s)).data, "ok");
}

TEST_F(LocalServerRepositoryTest, PostSendsJsonBodyAndEncodedQueryParameters) {
    LocalServerRepository repository(server.baseUrl(), clock);
    const HttpResponse response = test::runTask(repository.post(
        u"/echo"_s, nlohmann::json{{"names", {"Kick", "Snare"}}},
        {{u"threshold_param"_s, u"-48"_s}, {u"name"_s, u"a b&c=d+é"_s}}));
    EXPECT_EQ(response.data["contentType"], "application/json");
    EXPECT_EQ(nlohmann::json::parse(response.data["body"].get<std::string>()),
              (nlohmann::json{{"names", {"Kick", "Snare"}}}));
    EXPECT_EQ(response.data["threshold"], "-48");
    EXPECT_EQ(response.data["name"], "a b&c=d+é");
}

TEST_F(LocalServerRepositoryTest, EveryFailureCarriesItsText) {
    // A port with nothing listening, so connecting to it is refused.
    const int nobody = test::closedPort();
    const struct {
        const char *name;
        QString base;
        QString path;
        bool post;
        // The first value is the connect bound and the second the receive bound; an absent one
        // sets no limit.
        HttpBounds bounds;
        QString text;
    } cases[] = {
        {"404", server.baseUrl(), u"/missing"_s, false, {}, u"Bad response: 404"_s},
        {"404 to a post", server.baseUrl(), u"/missing"_s, true, {}, u"Bad response: 404"_s},
        {"500", server.baseUrl(), u"/crash"_s, false, {}, u"Bad response: 500"_s},
        {"nothing listening", u"http://127.0.0.1:%1"_s.arg(nobody), u"/get_selected_tracks"_s, false, {},
         u"Network error occurred"_s},
        {"a body that isn't the JSON it claims", server.baseUrl(), u"/broken"_s, false, {},
         u"Network error occurred"_s},
        {"never answered within the receive bound", server.baseUrl(), u"/hang"_s, false,
         {std::nullopt, milliseconds(30000)}, u"Receive timeout"_s},
        {"not connected within the connect bound", server.baseUrl(), u"/hang"_s, false,
         {milliseconds(10000), std::nullopt}, u"Connection timeout"_s},
    };
    // Nothing advances the clock here, so the 30000 and 10000 ms bounds must pass on it by
    // themselves, and /hang fails without a real wait.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LocalServerRepository repository(c.base, clock, c.bounds);
        try {
            test::runTask(c.post ? repository.post(c.path) : repository.get(c.path));
            // Reached only if the call returned, which would otherwise let the case pass without a
            // check.
            ADD_FAILURE() << "expected " << c.text.toStdString();
        } catch (const CompanionHttpError &error) {
            EXPECT_EQ(error.message(), c.text);
        }
    }
}

TEST_F(LocalServerRepositoryTest, BoundsThatDoNotPassLeaveTheAnswerAlone) {
    // Holds delays from the first one on, so neither bound can pass before the answer comes.
    clock.holdAfter(0);
    LocalServerRepository repository(server.baseUrl(), clock, {milliseconds(10), milliseconds(10)});
    EXPECT_EQ(test::runTask(repository.getSelectedTracks()).status, 200);
    EXPECT_EQ(clock.delays(), (std::vector<milliseconds>{milliseconds(10), milliseconds(10)}));
}

TEST_F(LocalServerRepositoryTest, ByDefaultNoBoundEndsACallThatIsNeverAnswered) {
    LocalServerRepository repository(server.baseUrl(), clock);
    // Shared: the call ends only when the repository goes away, after this test's locals.
    auto finished = std::make_shared<bool>(false);
    // The lambda captures nothing: its closure is gone after this statement while the coroutine
    // still runs, and parameters are kept in the coroutine's own frame.
    auto call = [](LocalServerRepository &repo, std::shared_ptr<bool> done) -> QCoro::Task<> {
        try {
            co_await repo.get(u"/hang"_s);
        } catch (...) {
        }
        *done = true;
    }(repository, finished);
    // Waits until the server holds the request, so an unfinished call means no answer and not a
    // request still on its way.
    ASSERT_TRUE(test::spinUntil([&] { return server.heldRequests() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(*finished);
    // No limit was set that could end it.
    EXPECT_TRUE(clock.delays().empty());
}

// A call and its limits belong to their owner. The request's "sent" signal still waits in the
// event loop when the owner goes, the clock with it (as a test's clock goes after its screen): the
// call ends called off and no limit is armed on the clock, kept or gone.
TEST_F(LocalServerRepositoryTest, AnOwnersGoingEndsItsCallAndItsLimitsWithoutTouchingTheClock) {
    for (const bool clockGoes : {false, true}) {
        SCOPED_TRACE(clockGoes ? "the clock gone too" : "the clock kept");
        // In manual mode a limit passes only when the clock is advanced, which never happens here,
        // so a time-out can't be what ends the call.
        auto limits = std::make_unique<test::FakeClock>(test::FakeClock::Mode::manual);
        auto owner = std::make_unique<TaskScope>();
        auto repository = std::make_shared<LocalServerRepository>(
            server.baseUrl(), *limits, HttpBounds{milliseconds(10000), milliseconds(10000), owner->token()});
        auto ended = std::make_shared<QString>();
        // A QCoro task starts at once and runs to its first suspension, so the connect limit is on
        // the clock when this statement returns, before the event loop has run.
        [](std::shared_ptr<LocalServerRepository> repo, std::shared_ptr<QString> end) -> QCoro::Task<> {
            try {
                co_await repo->get(u"/hang"_s);
                *end = u"answered"_s;
            } catch (const CancelledError &) {
                *end = u"called off"_s;
            } catch (const CompanionHttpError &error) {
                *end = error.message();
            }
        }(repository, ended);
        EXPECT_EQ(limits->delays(), std::vector<milliseconds>{milliseconds(10000)}) << "the connect limit";

        // Destroying the scope cancels its token while the request's signal is still queued;
        // running the event loop before this line would let the receive limit be armed.
        owner.reset();
        if (clockGoes) {
            // The repository still refers to this clock, so arming a limit from here on would use
            // a destroyed object.
            limits.reset();
        }
        ASSERT_TRUE(test::spinUntil([&] { return !ended->isEmpty(); }));
        EXPECT_EQ(*ended, u"called off"_s);
        if (!clockGoes) {
            EXPECT_EQ(limits->delays(), std::vector<milliseconds>{milliseconds(10000)}) << "no receive limit";
            // The connect limit has left the clock too: the list above records what was asked for,
            // this what is still pending.
            EXPECT_EQ(limits->nextDueIn(), std::nullopt);
        }
    }
}

} // namespace
} // namespace kavrin
