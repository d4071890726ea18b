#include "ui_action_queue.h"

#include "companion_secret_file.h"
#include "input_backend.h"
#include "local_server.h"
#include "raw_http_client.h"
#include "recording_input_backend.h"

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

TEST(InputActions, TextWhoseCallerHasGoneIsNotTyped) {
    QTemporaryDir folder;
    const std::string record = folder.filePath(u"input.jsonl"_s).toStdString();
    const std::string requests = folder.filePath(u"requests.jsonl"_s).toStdString();
    std::promise<void> release;
    auto backend = std::make_unique<HeldRecording>(record, release.get_future().share());
    HeldRecording &held = *backend;
    localserver::ServerOptions options;
    options.port = 0;
    options.logRequests = false;
    options.requestLogPath = requests;
    const test::CompanionSecretFile secret;
    options.secret = secret.secret();
    localserver::LocalServer server(options, std::move(backend));
    const int port = server.bind();
    std::thread serving([&] { server.serve(); });

    const std::string click = R"({"x": 1, "y": 2})";
    auto clicking = std::async(std::launch::async, [&] {
        return test::rawExchange(port, "POST /click_at HTTP/1.1\r\nHost: localhost\r\n" + secret.headerLine() +
                                           "\r\nContent-Type: application/json\r\nContent-Length: " +
                                           std::to_string(click.size()) + "\r\nConnection: close\r\n\r\n" + click);
    });
    waitUntil([&] { return held.clicked.load(); });
    // This caller sends its text and leaves while the click still holds the queue.
    const std::string body = R"({"text": "gone", "delay": 0})";
    const int leaving = test::connectLoopback(port);
    test::sendAll(leaving, "POST /type_text HTTP/1.1\r\nHost: localhost\r\n" + secret.headerLine() +
                               "\r\nContent-Type: application/json\r\nContent-Length: " +
                               std::to_string(body.size()) + "\r\n\r\n" + body);
    ::close(leaving);
    const auto logged = [&] {
        std::ifstream in(requests);
        return std::string(std::istreambuf_iterator<char>(in), {}).find("/type_text") != std::string::npos;
    };
    release.set_value();
    EXPECT_EQ(test::statusOf(clicking.get()), 200);
    waitUntil(logged);
    server.stop();
    serving.join();

    std::ifstream in(record);
    const std::string recorded(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(recorded.find("click"), std::string::npos);
    EXPECT_EQ(recorded.find("gone"), std::string::npos) << recorded;
}

} // namespace
} // namespace kavrin
