#include "ui_action_queue.h"

#include "companion_secret_file.h"
#include "input_backend.h"
#include "local_server.h"
#include "raw_http_client.h"
#include "recording_input_backend.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using localserver::UiActionQueue;
using namespace Qt::StringLiterals;

void waitUntil(const std::function<bool()> &condition) {
    while (!condition()) {
        std::this_thread::yield();
    }
}

TEST(UiActionQueue, RunsActionsOneAtATimeInArrivalOrderAndRefusesAPileUp) {
    UiActionQueue queue(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<int> order;
    std::atomic<bool> firstRunning{false};

    std::thread first([&] {
        queue.run([&] {
            firstRunning = true;
            released.wait();
            order.push_back(1);
        });
    });
    waitUntil([&] { return firstRunning.load(); });
    std::thread second([&] { queue.run([&] { order.push_back(2); }); });
    waitUntil([&] { return queue.waitingCount() == 1; });
    std::thread third([&] { queue.run([&] { order.push_back(3); }); });
    waitUntil([&] { return queue.waitingCount() == 2; });

    EXPECT_THROW(queue.run([&] { order.push_back(4); }), UiActionQueue::QueueFull);

    release.set_value();
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Typing waiting or under way is bounded as a whole: long texts can't hold the other actions for
// minutes. Other actions still queue, and the time comes back once a typing action has ended.
TEST(UiActionQueue, RefusesTypingBeyondTheBoundOfTypingQueuedTogether) {
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    UiActionQueue queue(4, seconds(60));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstRunning{false};
    std::thread first([&] {
        queue.run(
            [&] {
                firstRunning = true;
                released.wait();
            },
            milliseconds(40'000));
    });
    waitUntil([&] { return firstRunning.load(); });
    std::vector<std::thread> accepted;
    // Up to the bound exactly, and actions that don't type, still queue.
    accepted.emplace_back([&] { queue.run([] {}, seconds(20)); });
    accepted.emplace_back([&] { queue.run([] {}); });
    waitUntil([&] { return queue.waitingCount() == 2; });
    try {
        queue.run([] { ADD_FAILURE() << "typed past the bound"; }, std::chrono::microseconds(1));
        ADD_FAILURE() << "typing past the bound was queued";
    } catch (const UiActionQueue::TooMuchTyping &refused) {
        EXPECT_STREQ(refused.what(), "typing this text would take 0.000001 s after the 60 s of typing already "
                                     "waiting or under way; typing queued together may take at most 60 s; try "
                                     "again later");
    }
    release.set_value();
    first.join();
    for (std::thread &thread : accepted) {
        thread.join();
    }
    // An action that failed gives its time back too.
    EXPECT_THROW(queue.run([] { throw std::runtime_error("no key"); }, seconds(60)), std::runtime_error);
    bool typed = false;
    queue.run([&] { typed = true; }, seconds(60));
    EXPECT_TRUE(typed);
}

TEST(TypingTime, IsGivenInSecondsAsExactlyAsItIs) {
    const struct {
        std::size_t characters;
        double delay;
        const char *text;
    } cases[] = {
        {2001, 0.03, "60.03"}, {61, 1.0, "61"}, {10000, 0.03, "300"}, {1, 0.0000015, "0.000002"}, {0, 1.0, "0"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(localserver::secondsText(localserver::typingTime(c.characters, c.delay)), c.text)
            << c.characters << " × " << c.delay;
    }
}

TEST(UiActionQueue, HandsTheActionsFailureToItsCaller) {
    UiActionQueue queue;
    EXPECT_THROW(queue.run([] { throw std::runtime_error("no key"); }), std::runtime_error);
    bool ran = false;
    queue.run([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// A pause is slept in slices, each preceded by the stop test: a caller that leaves ends it within
// one slice, and one that stays has it whole.
TEST(InputPause, EndsWithinASliceOnceTheCallerHasGone) {
    using Seconds = std::chrono::duration<double>;
    const struct {
        double length;
        int goneAfterAsks; // the stop test says yes from this ask on; 0: never
        bool whole;
        double slept;
    } cases[] = {
        {1.0, 0, true, 1.0},
        {0.05, 0, true, 0.05},
        {0.0, 0, true, 0.0},
        {1.0, 1, false, 0.0},
        {1.0, 4, false, 0.06},
        {3600.0, 3, false, 0.04},
    };
    for (const auto &c : cases) {
        int asks = 0;
        Seconds slept{0};
        const bool whole = localserver::pauseUnlessStopped(
            Seconds(c.length), [&] { return c.goneAfterAsks > 0 && ++asks >= c.goneAfterAsks; },
            [&](Seconds length) { slept += length; });
        EXPECT_EQ(whole, c.whole) << c.length << " " << c.goneAfterAsks;
        EXPECT_NEAR(slept.count(), c.slept, 1e-9) << c.length << " " << c.goneAfterAsks;
    }
}

// Records like the recording back-end, but its first click holds the action queue until released.
class HeldRecording : public localserver::RecordingInputBackend {
public:
    HeldRecording(const std::string &path, std::shared_future<void> released)
        : RecordingInputBackend(path), released_(std::move(released)) {}
    void click(int x, int y, const std::vector<std::string> &modifiers) override {
        clicked = true;
        released_.wait();
        RecordingInputBackend::click(x, y, modifiers);
    }
    std::atomic<bool> clicked{false};

private:
    std::shared_future<void> released_;
};

// The real server in this process, its input recorded, its first click holding the action queue
// until released.
struct HeldServer {
    HeldServer() {
        auto recording = std::make_unique<HeldRecording>(record, release.get_future().share());
        held = recording.get();
        localserver::ServerOptions options;
        options.port = 0;
        options.logRequests = false;
        options.requestLogPath = requests;
        options.secret = secret.secret();
        server = std::make_unique<localserver::LocalServer>(options, std::move(recording));
        port = server->bind();
        serving = std::thread([this] { server->serve(); });
    }
    ~HeldServer() {
        if (!released) {
            release.set_value();
        }
        server->stop();
        serving.join();
    }
    void releaseClick() {
        released = true;
        release.set_value();
    }
    // A POST of `body` with the user's secret; `close` ends the connection after its answer.
    std::string post(const std::string &path, const std::string &body, bool close = true) const {
        return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\n" + secret.headerLine() +
               "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               (close ? "\r\nConnection: close" : "") + "\r\n\r\n" + body;
    }
    // The same, sent on a connection of its own, its answer awaited elsewhere.
    std::future<std::string> exchange(const std::string &path, const std::string &body) const {
        return std::async(std::launch::async, [this, request = post(path, body)] { return test::rawExchange(port, request); });
    }
    std::string recorded() const {
        std::ifstream in(record);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    QTemporaryDir folder;
    const std::string record = folder.filePath(u"input.jsonl"_s).toStdString();
    const std::string requests = folder.filePath(u"requests.jsonl"_s).toStdString();
    std::promise<void> release;
    bool released = false;
    HeldRecording *held = nullptr;
    const test::CompanionSecretFile secret;
    std::unique_ptr<localserver::LocalServer> server;
    int port = 0;
    std::thread serving;
};

TEST(InputActions, TextWhoseCallerHasGoneIsNotTyped) {
    HeldServer s;
    auto clicking = s.exchange("/click_at", R"({"x": 1, "y": 2})");
    waitUntil([&] { return s.held->clicked.load(); });
    // This caller sends its text and leaves while the click still holds the queue.
    const int leaving = test::connectLoopback(s.port);
    test::sendAll(leaving, s.post("/type_text", R"({"text": "gone", "delay": 0})", false));
    ::close(leaving);
    const auto logged = [&] {
        std::ifstream in(s.requests);
        return std::string(std::istreambuf_iterator<char>(in), {}).find("/type_text") != std::string::npos;
    };
    s.releaseClick();
    EXPECT_EQ(test::statusOf(clicking.get()), 200);
    waitUntil(logged);

    const std::string recorded = s.recorded();
    EXPECT_NE(recorded.find("click"), std::string::npos);
    EXPECT_EQ(recorded.find("gone"), std::string::npos) << recorded;
}

// Two callers of the same user, each with a text just under the limit: the second is told to come
// back rather than holding every other input action behind a minute of typing.
TEST(InputActions, LongTextsQueuedTogetherCantHoldTheOtherActions) {
    HeldServer s;
    auto clicking = s.exchange("/click_at", R"({"x": 1, "y": 2})");
    waitUntil([&] { return s.held->clicked.load(); });
    const std::string text = R"({"text": ")" + std::string(1980, 'a') + R"(", "delay": 0.03})"; // 59.4 s
    std::vector<std::future<std::string>> typing;
    typing.push_back(s.exchange("/type_text", text));
    typing.push_back(s.exchange("/type_text", text));
    // One of them is answered while the click still holds the queue; the bound is only the test's.
    for (int i = 0; i < 2000 && typing[0].wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
                    typing[1].wait_for(std::chrono::milliseconds(10)) != std::future_status::ready;
         ++i) {
    }
    auto anotherClick = s.exchange("/click_at", R"({"x": 3, "y": 4})");
    s.releaseClick();
    std::vector<int> statuses;
    for (auto &answer : typing) {
        const std::string got = answer.get();
        statuses.push_back(test::statusOf(got));
        if (statuses.back() == 503) {
            EXPECT_NE(got.find("typing this text would take 59.4 s after the 59.4 s of typing already waiting or under "
                               "way; typing queued together may take at most 60 s"),
                      std::string::npos)
                << got;
        }
    }
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<int>{200, 503}));
    EXPECT_EQ(test::statusOf(clicking.get()), 200);
    EXPECT_EQ(test::statusOf(anotherClick.get()), 200);
}

} // namespace
} // namespace kavrin
