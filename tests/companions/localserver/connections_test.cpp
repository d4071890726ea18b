// The local server's connections under clients that misbehave, over real sockets to the real program.

#include "local_server_fixture.h"
#include "raw_http_client.h"

#include <sndfile.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <latch>
#include <poll.h>
#include <sys/stat.h>
#include <thread>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::encoded;
using test::endedByServer;
using test::rawExchange;
using test::statusOf;

// One second of mono at 8 kHz, a sine at half scale, so a request for it costs the server little.
// The path is good only while the caller's folder lives, as QTemporaryDir removes its contents
// when it goes.
std::string shortFile(const QTemporaryDir &folder) {
    const std::string path = folder.filePath(u"short.wav"_s).toStdString();
    std::vector<float> samples(8000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.5F * std::sin(static_cast<float>(i) * 0.05F);
    }
    test::writeSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, samples);
    return path;
}

// Builds the request by hand so that the Host goes out exactly as given, malformed or not. It
// carries the server's secret, so a refusal in these tests isn't for want of one. Whatever is
// passed as extra must be whole header lines, each with its own CRLF, since the closing lines
// follow it directly.
std::string rawGet(const test::LocalServerProcess &server, const std::string &target, const std::string &host,
                   const std::string &extra = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + server.secret().headerLine() + "\r\n" + extra +
           "Connection: close\r\n\r\n";
}

TEST(LocalServerConnections, EndsSlowAndIdleConnectionsAtTheHeadDeadline) {
    test::LocalServerProcess server({u"--head-timeout-ms"_s, u"300"_s}, false);
    const int idle = test::connectLoopback(server.port());
    const int slow = test::connectLoopback(server.port());
    EXPECT_TRUE(endedByServer(idle));
    // The X-Slow line has no line end and no blank line follows, so the head is never complete,
    // however much of it arrives.
    EXPECT_TRUE(endedByServer(slow, "GET /session_name HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(300, 's')));
    ::close(idle);
    ::close(slow);
    QTemporaryDir folder;
    const std::string host = "localhost:" + std::to_string(server.port());
    // An ordinary request afterwards shows that the server still answers, not just that its
    // process is alive.
    EXPECT_EQ(statusOf(rawExchange(server.port(), rawGet(server, "/wave?num_points=10&filename=" + encoded(shortFile(folder)), host))),
              200);
    EXPECT_EQ(server.process().state(), QProcess::Running);
}

// Header caps answer 431 Request Header Fields Too Large; the Host is judged as sent.
TEST(LocalServerConnections, RefusesOversizedHeadsAndHostsThatOnlyDecodeToTheLoopback) {
    test::LocalServerProcess server({}, false);
    QTemporaryDir folder;
    const std::string target = "/instrument?filename=" + encoded(shortFile(folder));
    const std::string host = "localhost:" + std::to_string(server.port());
    std::string manyHeaders;
    // These lines come to 990 bytes in all, far less than the 40 KB case, so it is their number
    // that has to be refused.
    for (int i = 0; i < 100; ++i) {
        manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
    }
    // The first case is the control: every other row asks for the same target with the same secret
    // and differs only in its headers or its Host.
    const struct {
        const char *name;
        std::string request;
        int status;
    } cases[] = {
        {"a plain request", rawGet(server, target, host), 200},
        {"a hundred header lines more", rawGet(server, target, host, manyHeaders), 431},
        {"a 40 KB header", rawGet(server, target, host, "X-Big: " + std::string(40 * 1024, 'a') + "\r\n"), 431},
        {"an escaped NUL in the Host", rawGet(server, target, "localhost%00.evil.com"), 403},
        {"an escaped NUL before the port", rawGet(server, target, "localhost%00:" + std::to_string(server.port())), 403},
        {"an IPv6 port that is no number", rawGet(server, target, "[::1]:abc"), 403},
        {"a port past 65535", rawGet(server, target, "127.0.0.1:99999"), 403},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(statusOf(rawExchange(server.port(), c.request)), c.status) << c.name;
    }
}

TEST(LocalServerUnderLoad, AnswersEveryPlainWaveWhileSlowIdleAndHeavyClientsRun) {
    test::LocalServerProcess server({}, false);
    QTemporaryDir folder;
    const std::string plain = shortFile(folder);

    // Sixteen decodes of twenty seconds of stereo each, over and over (as many as the server has
    // workers): the mtime moves on every call.
    std::vector<std::string> heavy;
    // 1,920,000 interleaved samples, written to each of the sixteen files.
    std::vector<float> samples(static_cast<std::size_t>(48000) * 20 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.3F * std::sin(static_cast<float>(i) * 0.001F);
    }
    for (int i = 0; i < 16; ++i) {
        heavy.push_back(folder.filePath(u"heavy %1.wav"_s.arg(i)).toStdString());
        test::writeSound(heavy.back(), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 48000, samples);
    }
    std::atomic<bool> stop{false};
    // Each decoder counts down after its first answer: from then on it only ever decodes again.
    std::latch decoding(16);
    std::vector<std::thread> decoders;
    for (int i = 0; i < 16; ++i) {
        // The path is copied into the thread, while the server, the stop flag and the latch are
        // held by reference and so must outlive it.
        decoders.emplace_back([&, path = heavy[static_cast<std::size_t>(i)]] {
            auto client = server.client();
            client.set_read_timeout(30, 0);
            // Two hundred rounds at most, so a decoder ends even if it is never told to stop.
            for (long stamp = 1'000'000; !stop && stamp < 1'000'200; ++stamp) {
                // Access and modification time are both set to a stamp this file hasn't had in an
                // earlier round, so the server can't answer from what it kept.
                const timespec times[2] = {{stamp, 0}, {stamp, 0}};
                ::utimensat(AT_FDCWD, path.c_str(), times, 0);
                // The result is ignored: these requests are only load, and the latch counts down
                // even when the first one fails.
                client.Get("/wave?num_points=1000&filename=" + encoded(path));
                if (stamp == 1'000'000) {
                    decoding.count_down();
                }
            }
        });
    }
    {
        test::HostileClients pests(server.port());
        EXPECT_TRUE(pests.waitUntilInPlace());
        // Without this wait the timed requests could be over before the heavy decodes had begun.
        decoding.wait();
        auto client = server.client();
        client.set_connection_timeout(10, 0);
        client.set_read_timeout(10, 0);
        const std::string target = "/wave?num_points=500&filename=" + encoded(plain);
        const auto first = client.Get(target);
        ASSERT_TRUE(first);
        int answered = 0;
        for (int i = 0; i < 100; ++i) {
            const auto result = client.Get(target);
            // A lost connection, another status or a differing body each count as unanswered, and
            // the loop goes on, so a failure shows how many of the hundred got through.
            answered += result && result->status == 200 && result->body == first->body ? 1 : 0;
        }
        EXPECT_EQ(answered, 100);
        // Set before the joins below, so each decoder has at most its current request left to
        // finish.
        stop = true;
    }
    for (std::thread &decoder : decoders) {
        decoder.join();
    }
    EXPECT_EQ(server.process().state(), QProcess::Running);
}

} // namespace
} // namespace kavrin
