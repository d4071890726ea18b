/*
 * Starts a download from a local server that holds the request unanswered, then ends it either by
 * moving a manual clock or by destroying the owning TaskScope. A small coroutine turns each ending
 * into a text to compare. Both cases share the server; the rest is made anew for each.
 */
#include "ui/controls/network_image.h"

#include "base/async/errors.h"
#include "base/async/task_scope.h"
#include "fake_clock.h"
#include "run_task.h"
#include "standin_http_server.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A download the server never answers ends at the limit on the injected clock, or when its owner
// goes, whichever comes first; after the owner, the clock holds no wait of it.
TEST(DownloadImage, AnUnansweredDownloadEndsAtTheLimitOnTheClockOrWithItsOwner) {
    const struct {
        const char *name;
        bool ownerGoes;
        QString end;
    } cases[] = {
        {"the limit passes", false, u"The artwork could not be loaded: no answer within 15 s"_s},
        {"the owner goes", true, u"called off"_s},
    };
    test::StandinHttpServer server(
        [](test::StandinHttpServer &self, httplib::Server &http) { http.Get("/art.png", self.neverAnswer()); });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(test::FakeClock::Mode::manual);
        auto owner = std::make_unique<TaskScope>();
        auto network = std::make_shared<QNetworkAccessManager>();
        auto end = std::make_shared<QString>();
        // The count may still include the previous case's request, so the wait below looks for one
        // more than this, not for a fixed 1.
        const int heldBefore = server.heldRequests();
        // Everything is passed as a parameter, because captures would die with this temporary
        // lambda while its coroutine is still suspended. Only the clock is held by reference, so
        // it must outlive the download.
        [](std::shared_ptr<QNetworkAccessManager> network, Clock &clock, QUrl url, CancellationToken owned,
           std::shared_ptr<QString> end) -> QCoro::Task<> {
            try {
                co_await downloadImage(*network, clock, url, 1 << 20, u"The artwork"_s, owned);
                *end = u"loaded"_s;
            } catch (const CancelledError &) {
                *end = u"called off"_s;
            } catch (const Failure &failure) {
                *end = failure.message();
            }
        }(network, clock, QUrl(server.baseUrl() + u"/art.png"_s), owner->token(), end);
        // Ending the download before the server holds it would not test an unanswered request.
        ASSERT_TRUE(test::spinUntil([&] { return server.heldRequests() == heldBefore + 1; }));
        EXPECT_TRUE(end->isEmpty());
        EXPECT_EQ(clock.nextDueIn(), kImageWaitLimit);

        if (c.ownerGoes) {
            owner.reset();
        } else {
            // Moves to the limit exactly, so a wait due at this very instant must end.
            clock.advance(kImageWaitLimit);
        }
        ASSERT_TRUE(test::spinUntil([&] { return !end->isEmpty(); }));
        EXPECT_EQ(*end, c.end);
        EXPECT_EQ(clock.nextDueIn(), std::nullopt);
    }
}

} // namespace
} // namespace kavrin
