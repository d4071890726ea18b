#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace kavrin::test {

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

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable releasedSignal_;
    bool released_ = false;
    int held_ = 0;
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
