#include "http_server.h"

#include "raw_http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <netinet/in.h>
#include <thread>
#include <vector>

namespace kavrin::companions::http {
namespace {

using namespace std::chrono_literals;
using test::endedByServer;
using test::rawExchange;
using test::statusOf;

// A server of the shared layer on a free loopback port, with routes that show what a handler sees.
class Served {
public:
    // `screen`, when given, is the server's pre-routing handler.
    explicit Served(ServerLimits limits, Server::PreRoutingHandler screen = {}) : server_(limits) {
        if (screen) {
            server_.set_pre_routing_handler(std::move(screen));
        }
        server_.Get("/echo", [](const Request &request, Response &response) {
            response.set_content(request.path + "|" + request.get_param_value("q") + "|" +
                                     request.get_header_value("X-Raw"),
                                 "text/plain");
        });
        server_.Post("/body", [](const Request &request, Response &response) {
            response.set_content(std::to_string(request.body.size()), "text/plain");
        });
        server_.Get("/throws", [](const Request &, Response &) { throw std::runtime_error("boom"); });
        server_.Get("/until-gone", [this](const Request &request, Response &response) {
            started_.set_value();
            // Bounded: a server that never notices still lets the test end.
            for (int i = 0; i < 1000 && !request.is_connection_closed(); ++i) {
                std::this_thread::sleep_for(10ms);
            }
            noticed_.set_value(request.is_connection_closed());
            response.status = 200;
        });
#ifdef __linux__
        // The niceness of the worker that handles it.
        server_.Get("/nice", [](const Request &, Response &response) {
            response.set_content(std::to_string(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()))), "text/plain");
        });
#endif
        server_.Get("/big", [](const Request &request, Response &response) {
            response.set_content(std::string(std::stoul(request.get_param_value("bytes")), 'x'), "text/plain");
        });
        // Heavy every time; it ends when released, or after a bound if a test never releases it.
        server_.Get(
            "/heavy",
            [released = released_](const Request &, Response &response) {
                released.wait_for(30s);
                response.set_content("heavy", "text/plain");
            },
            [](const Request &) { return Weight{.heavy = true}; });
        // Light, and held until released.
        server_.Get("/holds", [this, released = released_](const Request &, Response &response) {
            ++holding_;
            released.wait_for(30s);
            response.set_content("held", "text/plain");
        });
        // Looks once, when released, whether its client has gone.
        server_.Get("/looks-once", [this, released = released_](const Request &request, Response &response) {
            started_.set_value();
            released.wait_for(30s);
            response.set_content(request.is_connection_closed() ? "gone" : "there", "text/plain");
        });
        // Waits for work under way elsewhere (finishWork()), then answers what it waited for.
        server_.Get(
            "/waits",
            [](const Request &request, Response &response) {
                response.set_content(*std::static_pointer_cast<std::string>(request.waited), "text/plain");
            },
            [this](const Request &) {
                ++waiting_;
                return Weight{.waitFor = [this](std::function<void()> resume) {
                                  std::unique_lock lock(workMutex_);
                                  if (!workDone_) {
                                      parked_.push_back(std::move(resume));
                                      return;
                                  }
                                  lock.unlock();
                                  resume();
                              },
                              .waited = std::make_shared<std::string>("waited")};
            });
        port_ = server_.bind("127.0.0.1", 0);
        thread_ = std::thread([this] { server_.listen(); });
    }
    ~Served() {
        release();
        server_.stop();
        thread_.join();
    }

    int port() const { return port_; }
    void release() {
        if (!releasedOnce_.exchange(true)) {
            release_.set_value();
        }
    }
    void finishWork() {
        std::vector<std::function<void()>> parked;
        {
            const std::lock_guard lock(workMutex_);
            workDone_ = true;
            parked.swap(parked_);
        }
        for (auto &resume : parked) {
            resume();
        }
    }
    int waiting() const { return waiting_; }
    int holding() const { return holding_; }
    std::future<bool> noticed() { return noticed_.get_future(); }
    // Ready once the handler of /until-gone runs.
    std::future<void> started() { return started_.get_future(); }

private:
    std::promise<void> release_;
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<bool> releasedOnce_{false};
    std::mutex workMutex_;
    bool workDone_ = false;
    std::vector<std::function<void()>> parked_;
    std::atomic<int> waiting_{0};
    std::atomic<int> holding_{0};
    Server server_;
    std::promise<void> started_;
    std::promise<bool> noticed_;
    std::thread thread_;
    int port_ = 0;
};

std::string get(const std::string &target, const std::string &extraHeaders = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: localhost\r\n" + extraHeaders + "Connection: close\r\n\r\n";
}

TEST(HttpServer, EndsConnectionsWhoseHeadDoesNotArriveInTime) {
    ServerLimits limits;
    limits.headTimeout = 200ms;
    Served served(limits);

    const int idle = test::connectLoopback(served.port());
    const int slow = test::connectLoopback(served.port());
    ASSERT_GE(idle, 0);
    ASSERT_GE(slow, 0);
    EXPECT_TRUE(endedByServer(idle));
    // Each byte comes well within any per-read timeout; only a bound on the whole head ends it.
    EXPECT_TRUE(endedByServer(slow, "GET /echo HTTP/1.1\r\nHost: localhost\r\nX-Slow: " + std::string(300, 'a')));
    ::close(idle);
    ::close(slow);

    // A kept-alive connection that then falls silent is ended by the same bound.
    const int kept = test::connectLoopback(served.port());
    ASSERT_TRUE(test::sendAll(kept, "GET /echo HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    char first[256];
    EXPECT_GT(::recv(kept, first, sizeof(first), 0), 0);
    EXPECT_TRUE(endedByServer(kept));
    ::close(kept);
}

TEST(HttpServer, SlowAndIdleConnectionsHoldNoWorker) {
    ServerLimits limits;
    limits.workers = 1;
    limits.headTimeout = 60s;
    Served served(limits);
    std::vector<int> sockets;
    for (int i = 0; i < 40; ++i) {
        sockets.push_back(test::connectLoopback(served.port()));
        if (i % 2 == 0) {
            test::sendAll(sockets.back(), "GET /echo HTTP/1.1\r\nHost: local");
        }
    }
    EXPECT_EQ(statusOf(rawExchange(served.port(), get("/echo?q=1"))), 200);
    for (const int fd : sockets) {
        ::close(fd);
    }
}

TEST(HttpServer, DisplacesTheLongestWaitingConnectionWhenFull) {
    ServerLimits limits;
    limits.maxConnections = 3;
    limits.headTimeout = 60s;
    Served served(limits);
    std::vector<int> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(test::connectLoopback(served.port()));
        // Accepted in this order: the server sees each before the next connects.
        EXPECT_EQ(statusOf(rawExchange(served.port(), get("/echo"))), 200);
    }
    EXPECT_EQ(statusOf(rawExchange(served.port(), get("/echo"))), 200);
    EXPECT_TRUE(endedByServer(idle.front()));
    for (const int fd : idle) {
        ::close(fd);
    }
}

// Whether the first bytes of an answer arrive within ten seconds.
bool answerStarted(int fd) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, 10000) > 0;
}

// A connection whose own receive buffer is small, so an answer it doesn't read stays mostly with
// the server.
int narrowConnection(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    return fd;
}

TEST(HttpServer, ANewClientDisplacesTheOldestSlowBodyOrUnreadAnswerWhenFull) {
    ServerLimits limits;
    limits.maxConnections = 3;
    limits.bodyTimeout = 60s;
    limits.writeTimeout = 60s;
    Served served(limits);
    // The invitation to send the body shows that the server has its head.
    const auto startBody = [&] {
        const int fd = test::connectLoopback(served.port());
        EXPECT_TRUE(test::sendAll(fd, "POST /body HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                                      "Expect: 100-continue\r\nContent-Length: 100\r\n\r\n"));
        const std::string invitation = "HTTP/1.1 100 Continue\r\n\r\n";
        std::string received(invitation.size(), '\0');
        EXPECT_EQ(::recv(fd, received.data(), received.size(), MSG_WAITALL), static_cast<ssize_t>(invitation.size()));
        EXPECT_EQ(received, invitation);
        EXPECT_TRUE(test::sendAll(fd, std::string(10, 'b')));
        return fd;
    };

    // At those stages in this order: each is there before the next connects.
    const int slowBody = startBody();
    const int notReading = narrowConnection(served.port());
    ASSERT_TRUE(test::sendAll(notReading, get("/big?bytes=" + std::to_string(16 << 20))));
    ASSERT_TRUE(answerStarted(notReading));
    const int laterBody = startBody();

    // The table is full: a new client displaces the oldest of them, and the next one the oldest
    // left (a newcomer still sending its head is younger).
    const int newcomer = test::connectLoopback(served.port());
    ASSERT_TRUE(test::sendAll(newcomer, "GET /echo?q=new HTTP/1.1\r\nHost: localhost\r\n"));
    EXPECT_TRUE(endedByServer(slowBody));
    EXPECT_EQ(statusOf(rawExchange(served.port(), get("/echo"))), 200);
    bool closed = false;
    const std::string partial = test::readUntilClosed(notReading, &closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(test::bodyOf(partial).size(), std::size_t{16 << 20});

    // The younger ones are still served.
    ASSERT_TRUE(test::sendAll(newcomer, "Connection: close\r\n\r\n"));
    EXPECT_EQ(test::bodyOf(test::readUntilClosed(newcomer)), "/echo|new|");
    ASSERT_TRUE(test::sendAll(laterBody, std::string(90, 'b')));
    const std::string answer = test::readUntilClosed(laterBody);
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_EQ(test::bodyOf(answer), "100");
    for (const int fd : {slowBody, notReading, laterBody, newcomer}) {
        ::close(fd);
    }
}

TEST(HttpServer, EndsABodyThatTricklesPastItsWholeBound) {
    ServerLimits limits;
    limits.bodyTimeout = 300ms;
    Served served(limits);
    const int fd = test::connectLoopback(served.port());
    ASSERT_TRUE(test::sendAll(fd, "POST /body HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1000\r\n\r\n"));
    // A byte every 50 ms, well within any per-read timeout, until the server answers.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(::send(fd, "b", 1, MSG_NOSIGNAL), 1);
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            break;
        }
    }
    bool closed = false;
    const std::string answer = test::readUntilClosed(fd, &closed);
    ::close(fd);
    EXPECT_EQ(statusOf(answer), 408) << answer;
    EXPECT_TRUE(closed);
}

TEST(HttpServer, DropsTheLongestUnreadAnswersBeyondTheirBound) {
    ServerLimits limits;
    limits.maxQueuedAnswerBytes = 20 << 20;
    limits.writeTimeout = 60s;
    Served served(limits);
    constexpr std::size_t kAnswer = 16 << 20;
    std::vector<int> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(narrowConnection(served.port()));
        ASSERT_TRUE(test::sendAll(clients.back(), get("/big?bytes=" + std::to_string(kAnswer))));
        ASSERT_TRUE(answerStarted(clients.back()));
    }
    // Two answers don't fit: each new one drops the one left unread longest.
    std::vector<std::size_t> received;
    for (const int fd : clients) {
        received.push_back(test::bodyOf(test::readUntilClosed(fd)).size());
        ::close(fd);
    }
    EXPECT_LT(received[0], kAnswer);
    EXPECT_LT(received[1], kAnswer);
    EXPECT_EQ(received[2], kAnswer);
}

TEST(HttpServer, HeavyRequestsLeaveTheOtherWorkersToLightOnes) {
    ServerLimits limits;
    limits.workers = 3;
    limits.heavyWorkers = 1;
    Served served(limits);
    std::vector<int> heavy;
    for (int i = 0; i < 6; ++i) {
        heavy.push_back(test::connectLoopback(served.port()));
        ASSERT_TRUE(test::sendAll(heavy.back(), get("/heavy")));
    }
    // More heavy requests than workers wait, and a light one is still answered.
    EXPECT_EQ(statusOf(rawExchange(served.port(), get("/echo?q=light"))), 200);
    served.release();
    for (const int fd : heavy) {
        const std::string answer = test::readUntilClosed(fd);
        EXPECT_EQ(statusOf(answer), 200);
        EXPECT_EQ(test::bodyOf(answer), "heavy");
        ::close(fd);
    }
}

TEST(HttpServer, RequestsWaitingForWorkUnderWayHoldNoWorker) {
    ServerLimits limits;
    limits.workers = 1;
    limits.heavyWorkers = 1;
    Served served(limits);
    std::vector<int> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(test::connectLoopback(served.port()));
        ASSERT_TRUE(test::sendAll(waiting.back(), get("/waits")));
    }
    while (served.waiting() < 6) {
        std::this_thread::yield();
    }
    // The one light worker and the one heavy worker are both free.
    EXPECT_EQ(statusOf(rawExchange(served.port(), get("/echo?q=light"))), 200);
    served.release();
    EXPECT_EQ(test::bodyOf(rawExchange(served.port(), get("/heavy"))), "heavy");
    served.finishWork();
    for (const int fd : waiting) {
        const std::string answer = test::readUntilClosed(fd);
        EXPECT_EQ(statusOf(answer), 200);
        EXPECT_EQ(test::bodyOf(answer), "waited");
        ::close(fd);
    }
}

// A client that has sent its whole request and shut down its sending side still reads its answer.
#ifdef __linux__
// Decodes in the background must not take the cores from the window that waits for them; the
// program's other threads, and another program's workers, keep the priority they had.
TEST(HttpServer, BackgroundWorkersRunNicerThanTheRestOfTheProgram) {
    const int own = getpriority(PRIO_PROCESS, 0);
    for (const bool background : {false, true}) {
        ServerLimits limits;
        limits.workers = 2;
        limits.backgroundWorkers = background;
        Served served(limits);
        for (int i = 0; i < 4; ++i) {
            const int niceness = std::stoi(test::bodyOf(rawExchange(served.port(), get("/nice"))));
            EXPECT_EQ(niceness, background ? std::min(own + 10, 19) : own) << background;
        }
    }
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own);
}
#endif

TEST(HttpServer, AHalfClosedClientGetsItsAnswer) {
    Served served(ServerLimits{});
    std::future<void> started = served.started();
    const int fd = test::connectLoopback(served.port());
    ASSERT_TRUE(test::sendAll(fd, get("/looks-once")));
    ASSERT_EQ(started.wait_for(20s), std::future_status::ready);
    ::shutdown(fd, SHUT_WR);
    served.release();
    std::string answer = test::readUntilClosed(fd);
    ::close(fd);
    // An interim answer may come first; a client skips it.
    const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    if (answer.rfind(interim, 0) == 0) {
        answer.erase(0, interim.size());
    }
    EXPECT_EQ(statusOf(answer), 200) << answer;
    EXPECT_EQ(test::bodyOf(answer), "there");
}

TEST(HttpServer, AClientPastTheLimitIsToldToComeBack) {
    ServerLimits limits;
    limits.maxConnections = 2;
    limits.workers = 2;
    Served served(limits);
    std::vector<int> held;
    for (int i = 0; i < 2; ++i) {
        held.push_back(test::connectLoopback(served.port()));
        ASSERT_TRUE(test::sendAll(held.back(), get("/holds")));
    }
    while (served.holding() < 2) {
        std::this_thread::yield();
    }
    // Both are being handled, so neither may be displaced.
    const std::string answer = rawExchange(served.port(), get("/echo"));
    EXPECT_EQ(statusOf(answer), 503) << answer;
    EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    served.release();
    for (const int fd : held) {
        EXPECT_EQ(test::bodyOf(test::readUntilClosed(fd)), "held");
        ::close(fd);
    }
}

// A client dropped to make room while its request waits, read or not, is told to come back: it
// can't tell silence from a request that was carried out.
TEST(HttpServer, ADisplacedClientWhoseRequestIsInIsToldToComeBack) {
    ServerLimits limits;
    limits.maxConnections = 3;
    limits.workers = 1;
    Served served(limits);
    const int held = test::connectLoopback(served.port());
    ASSERT_TRUE(test::sendAll(held, get("/holds")));
    while (served.holding() < 1) {
        std::this_thread::yield();
    }
    // Two requests wait for the one worker; a third client displaces the older of them.
    std::vector<int> waiting;
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(test::connectLoopback(served.port()));
        ASSERT_TRUE(test::sendAll(waiting.back(), get("/echo?q=" + std::to_string(i))));
    }
    const int newcomer = test::connectLoopback(served.port());
    ASSERT_TRUE(test::sendAll(newcomer, get("/echo?q=new")));
    const std::string displaced = test::readUntilClosed(waiting.front());
    EXPECT_EQ(statusOf(displaced), 503) << displaced;
    EXPECT_NE(displaced.find("Retry-After: 1\r\n"), std::string::npos) << displaced;
    served.release();
    EXPECT_EQ(test::bodyOf(test::readUntilClosed(held)), "held");
    EXPECT_EQ(test::bodyOf(test::readUntilClosed(waiting.back())), "/echo|1|");
    EXPECT_EQ(test::bodyOf(test::readUntilClosed(newcomer)), "/echo|new|");
    for (const int fd : {held, waiting.front(), waiting.back(), newcomer}) {
        ::close(fd);
    }

    // Many clients at once, far past the limit: each is answered, served or told to come back.
    constexpr int clients = 300;
    std::vector<int> burst;
    for (int i = 0; i < clients; ++i) {
        burst.push_back(test::connectLoopback(served.port()));
        ASSERT_GE(burst.back(), 0);
        test::sendAll(burst.back(), get("/echo?q=" + std::to_string(i)));
    }
    int served200 = 0;
    for (int i = 0; i < clients; ++i) {
        const std::string answer = test::readUntilClosed(burst[static_cast<std::size_t>(i)]);
        ::close(burst[static_cast<std::size_t>(i)]);
        if (statusOf(answer) == 200) {
            ++served200;
            EXPECT_EQ(test::bodyOf(answer), "/echo|" + std::to_string(i) + "|");
        } else {
            EXPECT_EQ(statusOf(answer), 503) << "client " << i << ": " << answer;
            EXPECT_NE(answer.find("Retry-After: 1\r\n"), std::string::npos) << answer;
        }
    }
    EXPECT_GT(served200, 0);
}

// The caller is judged on its head alone: one refused is answered before it sends a byte of its
// body, and nothing it sends after is read; one let through keeps what the judge began.
TEST(HttpServer, ACallerRefusedAtItsHeadIsAnsweredAndLeftUnread) {
    ServerLimits limits;
    limits.bodyTimeout = 60s;
    std::atomic<std::size_t> bodySeen{0};
    Served served(limits, [&bodySeen](const Request &request, Response &response) {
        bodySeen += request.body.size();
        if (request.get_header_value("X-Pass") != "yes") {
            response.status = 401;
            response.set_content("refused " + request.path, "text/plain");
            return Server::HandlerResponse::Handled;
        }
        response.set_header("X-Judged", "yes");
        return Server::HandlerResponse::Unhandled;
    });
    const std::string bigPost = "POST /bo%64y HTTP/1.1\r\nHost: localhost\r\nContent-Length: 1048576\r\n";
    const struct {
        const char *name;
        std::string head;
    } refused[] = {
        {"a body sent without asking", bigPost + "\r\n"},
        {"a body that waits to be asked for", bigPost + "Expect: 100-continue\r\n\r\n"},
        {"on a kept-alive connection", "GET /echo HTTP/1.1\r\nHost: localhost\r\nX-Pass: yes\r\n\r\n" + bigPost + "\r\n"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        const int fd = test::connectLoopback(served.port());
        ASSERT_TRUE(test::sendAll(fd, c.head));
        bool closed = false;
        std::string answer = test::readUntilClosed(fd, &closed);
        ::close(fd);
        EXPECT_TRUE(closed);
        if (const std::size_t second = answer.find("HTTP/1.1 ", 1); second != std::string::npos) {
            EXPECT_EQ(statusOf(answer), 200) << answer;
            answer.erase(0, second);
        }
        EXPECT_EQ(statusOf(answer), 401) << answer;
        EXPECT_EQ(test::bodyOf(answer), "refused /body");
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
    }

    // One that sends its whole body at once: the answer still comes, the body is never taken in.
    const int eager = test::connectLoopback(served.port());
    test::sendAll(eager, bigPost + "\r\n" + std::string(1 << 20, 'b'));
    const std::string answer = test::readUntilClosed(eager);
    ::close(eager);
    EXPECT_EQ(statusOf(answer), 401) << answer;
    EXPECT_EQ(bodySeen, 0u);

    const std::string let = rawExchange(served.port(), "POST /body HTTP/1.1\r\nHost: localhost\r\nX-Pass: yes\r\n"
                                                       "Content-Length: 3\r\nConnection: close\r\n\r\nabc");
    EXPECT_EQ(statusOf(let), 200) << let;
    EXPECT_EQ(test::bodyOf(let), "3");
    EXPECT_NE(let.find("X-Judged: yes\r\n"), std::string::npos) << let;
}

// Framing the server can't trust is answered and the connection ended, never left in silence.
TEST(HttpServer, AnswersFramingItCannotTrustAndCloses) {
    ServerLimits limits;
    limits.bodyTimeout = 300ms;
    Served served(limits);
    const struct {
        const char *name;
        std::string request;
        int status;
    } cases[] = {
        {"HTTP/1.0 with a transfer coding",
         "POST /body HTTP/1.0\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", 400},
        {"HTTP/1.0 with a transfer coding and a length",
         "POST /body HTTP/1.0\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello", 400},
        {"chunks ended by bare line feeds",
         "POST /body HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n5\nhello\n0\n\n", 408},
        {"HTTP/1.0 with a length", "POST /body HTTP/1.0\r\nHost: localhost\r\nContent-Length: 5\r\n\r\nhello", 200},
    };
    for (const auto &c : cases) {
        const int fd = test::connectLoopback(served.port());
        ASSERT_TRUE(test::sendAll(fd, c.request));
        bool closed = false;
        const std::string answer = test::readUntilClosed(fd, &closed);
        ::close(fd);
        EXPECT_EQ(statusOf(answer), c.status) << c.name << ": " << answer;
        EXPECT_TRUE(closed) << c.name;
    }
}

// A body's end is known from its chunks or its length only; a coding that doesn't end in chunked
// would have the body read as the next request.
TEST(HttpServer, RefusesATransferCodingThatDoesNotEndInChunked) {
    Served served(ServerLimits{});
    const auto post = [](const std::string &codingLines) {
        return "POST /body HTTP/1.1\r\nHost: localhost\r\n" + codingLines + "Connection: close\r\n\r\n" +
               "5\r\nhello\r\n0\r\n\r\n";
    };
    const struct {
        const char *name;
        std::string request;
        int status;
        std::string body;
    } cases[] = {
        {"chunked", post("Transfer-Encoding: chunked\r\n"), 200, "5"},
        {"chunked in capitals", post("Transfer-Encoding: CHUNKED\r\n"), 200, "5"},
        {"gzip, then chunked", post("Transfer-Encoding: gzip, chunked\r\n"), 200, "5"},
        {"two lines ending in chunked", post("Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n"), 200, "5"},
        {"gzip only", post("Transfer-Encoding: gzip\r\n"), 400, ""},
        {"chunked, then gzip", post("Transfer-Encoding: chunked, gzip\r\n"), 400, ""},
        {"two lines ending in gzip", post("Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n"), 400, ""},
        {"an empty coding", post("Transfer-Encoding: \r\n"), 400, ""},
    };
    for (const auto &c : cases) {
        const std::string answer = rawExchange(served.port(), c.request);
        EXPECT_EQ(statusOf(answer), c.status) << c.name;
        EXPECT_EQ(test::bodyOf(answer), c.body) << c.name;
        // One answer, and the connection ends with it.
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.name << ": " << answer;
    }
}

TEST(HttpServer, RefusesHeadsAndBodiesBeyondTheirCaps) {
    ServerLimits limits;
    limits.maxHeaderCount = 20;
    limits.maxHeaderBytes = 4096;
    limits.maxTargetBytes = 1024;
    limits.maxBodyBytes = 1000;
    Served served(limits);
    const auto headers = [](int count) {
        std::string lines;
        for (int i = 0; i < count; ++i) {
            lines += "X-H" + std::to_string(i) + ": v\r\n";
        }
        return lines;
    };
    const auto post = [](const std::string &body) {
        return "POST /body HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    const struct {
        const char *name;
        std::string request;
        int status;
    } cases[] = {
        // Host and Connection count too.
        {"as many header lines as allowed", get("/echo", headers(18)), 200},
        {"one header line too many", get("/echo", headers(19)), 431},
        {"a head just within its bytes", get("/echo", "X-Big: " + std::string(3900, 'a') + "\r\n"), 200},
        {"a head past its bytes", get("/echo", "X-Big: " + std::string(4100, 'a') + "\r\n"), 431},
        {"a head far past its bytes", get("/echo", "X-Big: " + std::string(1 << 20, 'a') + "\r\n"), 431},
        {"a long target", get("/echo?q=" + std::string(1100, 'a')), 414},
        {"a body within its bytes", post(std::string(1000, 'b')), 200},
        {"a body past its bytes", post(std::string(1001, 'b')), 413},
        {"a chunked body past its bytes",
         "POST /body HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + std::string(2000, 'c') +
             "\r\n0\r\n\r\n",
         413},
        {"no HTTP at all", "hello\r\n\r\n", 400},
        {"a NUL in a header", get("/echo", std::string("X-Raw: a\0b\r\n", 12)), 400},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(statusOf(rawExchange(served.port(), c.request)), c.status) << c.name;
    }
}

TEST(HttpServer, RoutesAndDecodesAsTheHandlersExpect) {
    Served served(ServerLimits{});
    const struct {
        const char *name;
        std::string request;
        int status;
        std::string body;
    } cases[] = {
        {"a query, decoded", get("/echo?q=a%2Fb+c%26d&other=1"), 200, "/echo|a/b c&d|"},
        {"a header, exactly as sent", get("/echo", "X-Raw: localhost%00.evil\r\n"), 200, "/echo||localhost%00.evil"},
        {"a path, decoded", get("/ec%68o"), 200, "/echo||"},
        {"an unknown path", get("/nowhere"), 404, ""},
        // A path served by another method is refused as such, and no route ever runs for a HEAD:
        // a GET may act.
        {"a route of another method", "POST /echo HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", 405, ""},
        {"a head request", "HEAD /echo?q=x HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 405, ""},
        {"a head request to nowhere", "HEAD /nowhere HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 404, ""},
        {"a failing handler", get("/throws"), 500, ""},
        {"an unknown method", "BREW /echo HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 400, ""},
    };
    for (const auto &c : cases) {
        const std::string answer = rawExchange(served.port(), c.request);
        EXPECT_EQ(statusOf(answer), c.status) << c.name;
        EXPECT_EQ(test::bodyOf(answer), c.body) << c.name;
        if (c.status == 405) {
            EXPECT_NE(answer.find("\r\nAllow: GET\r\n"), std::string::npos) << c.name << ": " << answer;
        }
    }

    // Two requests on one connection, each with its own answer.
    const std::string twice = rawExchange(served.port(), "GET /echo?q=1 HTTP/1.1\r\nHost: localhost\r\n\r\n" + get("/echo?q=2"));
    EXPECT_NE(twice.find("/echo|1|"), std::string::npos) << twice;
    EXPECT_NE(twice.find("/echo|2|"), std::string::npos) << twice;
}

TEST(HttpServer, InvitesABodyThatWaitsToBeAskedFor) {
    Served served(ServerLimits{});
    const int fd = test::connectLoopback(served.port());
    ASSERT_TRUE(test::sendAll(fd, "POST /body HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
                                  "Content-Length: 3\r\nConnection: close\r\n\r\n"));
    char invitation[64] = {};
    ASSERT_GT(::recv(fd, invitation, sizeof(invitation) - 1, 0), 0);
    EXPECT_EQ(std::string(invitation), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(test::sendAll(fd, "abc"));
    const std::string answer = test::readUntilClosed(fd);
    ::close(fd);
    EXPECT_EQ(statusOf(answer), 200);
    EXPECT_EQ(test::bodyOf(answer), "3");
}

TEST(HttpServer, TellsAHandlerWhenItsClientHasGone) {
    Served served(ServerLimits{});
    std::future<void> started = served.started();
    std::future<bool> noticed = served.noticed();
    const int fd = test::connectLoopback(served.port());
    ASSERT_TRUE(test::sendAll(fd, get("/until-gone")));
    // Gone while its handler runs, not before: the handler itself must notice.
    ASSERT_EQ(started.wait_for(20s), std::future_status::ready);
    ::close(fd);
    ASSERT_EQ(noticed.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(noticed.get());
}

} // namespace
} // namespace kavrin::companions::http
