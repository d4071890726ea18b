#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kavrin::test {

// A request as a recorded() handler saw it arrive: its path and its decoded query parameters.
struct StandinRequest {
    std::string path;
    std::map<std::string, std::string> query;
};

// A small HTTP server on a free loopback port, run on a thread of its own for one test. Test
// programs that use it link cpp-httplib.
class StandinHttpServer {
public:
    explicit StandinHttpServer(const std::function<void(StandinHttpServer &, httplib::Server &)> &routes) {
        routes(*this, server_);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            throw std::runtime_error("the stand-in server found no free port");
        }
        // The socket listens from the bind on, so requests made before the thread runs just queue.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    ~StandinHttpServer() {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedSignal_.notify_all();
        // stop() only closes a socket the loop already runs on: stopped before the thread got
        // there, the loop would then wait for ever and so would the join.
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
        server_.stop();
        thread_.join();
    }

    StandinHttpServer(const StandinHttpServer &) = delete;
    StandinHttpServer &operator=(const StandinHttpServer &) = delete;

    int port() const { return port_; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // A handler that accepts the request and answers nothing until the server goes away.
    httplib::Server::Handler neverAnswer() {
        return [this](const httplib::Request &, httplib::Response &) {
            std::unique_lock lock(mutex_);
            ++held_;
            releasedSignal_.wait(lock, [this] { return released_; });
        };
    }
    // The requests a neverAnswer() handler holds or has held.
    int heldRequests() {
        const std::lock_guard lock(mutex_);
        return held_;
    }

    // A handler that records each request in arrival order and answers it through `answer`; while
    // the server holds answers, the request first waits until a release lets it through.
    httplib::Server::Handler recorded(httplib::Server::Handler answer) {
        return [this, answer = std::move(answer)](const httplib::Request &request, httplib::Response &response) {
            {
                std::unique_lock lock(mutex_);
                StandinRequest entry{request.path, {}};
                for (const auto &[name, value] : request.params) {
                    entry.query.emplace(name, value);
                }
                requests_.push_back(std::move(entry));
                if (holding_) {
                    const int ticket = int(requests_.size()) - 1;
                    waiting_.push_back(ticket);
                    mostHeld_ = std::max(mostHeld_, heldLocked());
                    releasedSignal_.wait(lock, [&] { return released_ || !holding_ || let_.contains(ticket); });
                    std::erase(waiting_, ticket);
                }
            }
            answer(request, response);
        };
    }
    std::vector<StandinRequest> requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    // Holding on: recorded() requests wait for a release. Off: every held one goes on at once.
    void holdAnswers(bool hold) {
        {
            const std::lock_guard lock(mutex_);
            holding_ = hold;
        }
        releasedSignal_.notify_all();
    }
    // Lets the earliest held request (of those `which` picks) be answered; false when none is held.
    bool releaseNext(const std::function<bool(const StandinRequest &)> &which = {}) {
        {
            const std::lock_guard lock(mutex_);
            const auto next = std::find_if(waiting_.begin(), waiting_.end(), [&](int t) {
                return !let_.contains(t) && (!which || which(requests_[std::size_t(t)]));
            });
            if (next == waiting_.end()) {
                return false;
            }
            let_.insert(*next);
        }
        releasedSignal_.notify_all();
        return true;
    }
    // How many requests are held now, and the most that were held at once.
    int heldNow() {
        const std::lock_guard lock(mutex_);
        return heldLocked();
    }
    int mostHeldAtOnce() {
        const std::lock_guard lock(mutex_);
        return mostHeld_;
    }

private:
    int heldLocked() const {
        return int(std::count_if(waiting_.begin(), waiting_.end(), [&](int t) { return !let_.contains(t); }));
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable releasedSignal_;
    bool released_ = false;
    int held_ = 0;
    std::vector<StandinRequest> requests_;
    bool holding_ = false;
    std::deque<int> waiting_;
    std::set<int> let_;
    int mostHeld_ = 0;
};

// A loopback port that nothing listens on (one a server held a moment ago).
inline int closedPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("no free loopback port");
    }
    return server.serverPort();
}

} // namespace kavrin::test
