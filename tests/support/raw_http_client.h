#pragma once

// Plain sockets to a companion on loopback, for what a well-behaved client never does: send a head
// slowly, send nothing, send too much, or reach the server over [::1].

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace kavrin::test {

// A connected socket that gives up any single send or receive after `limit`; -1 when none.
inline int connectLoopback(int port, bool v6 = false, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    timeval timeout{static_cast<time_t>(limit.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    int result = -1;
    if (v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    }
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends all of `data`; false when the peer is gone or the send limit ran out.
inline bool sendAll(int fd, const std::string &data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Everything the peer sends until it closes (or the receive limit runs out: then `closed` is false).
inline std::string readUntilClosed(int fd, bool *closed = nullptr) {
    std::string received;
    char chunk[4096];
    while (true) {
        const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n > 0) {
            received.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (closed != nullptr) {
            *closed = n == 0 || errno == ECONNRESET;
        }
        return received;
    }
}

// One request on a fresh connection; the whole answer as received.
inline std::string rawExchange(int port, const std::string &request, bool v6 = false) {
    const int fd = connectLoopback(port, v6);
    if (fd < 0) {
        return {};
    }
    sendAll(fd, request);
    std::string answer = readUntilClosed(fd);
    ::close(fd);
    return answer;
}

// The status code of a raw answer; 0 when there is none.
inline int statusOf(const std::string &answer) {
    if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) {
        return 0;
    }
    return std::atoi(answer.substr(9, 3).c_str());
}

inline std::string bodyOf(const std::string &answer) {
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

// Waits up to ten seconds for the peer to end the connection, sending `trickle` a byte at a time
// meanwhile; whether it ended.
inline bool endedByServer(int fd, const std::string &trickle = {}) {
    for (std::size_t i = 0; i < 200; ++i) {
        if (i < trickle.size() && ::send(fd, &trickle[i], 1, MSG_NOSIGNAL) < 0) {
            return true;
        }
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) > 0) {
            char byte = 0;
            return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
        }
    }
    return false;
}

// While it lives, 50 clients send request heads a byte every 100 ms and 50 send nothing, each
// coming back at once when the server drops it: what a hostile local program does to hold workers.
class HostileClients {
public:
    explicit HostileClients(int port) : port_(port), thread_([this] { run(); }) {}
    ~HostileClients() {
        stop_ = true;
        thread_.join();
    }
    HostileClients(const HostileClients &) = delete;
    HostileClients &operator=(const HostileClients &) = delete;

    // Whether all hundred were connected, and the slow ones had sent their first byte, within
    // `limit`.
    bool waitUntilInPlace(std::chrono::seconds limit = std::chrono::seconds(20)) {
        return inPlace_.wait_for(limit) == std::future_status::ready;
    }

private:
    void run() {
        std::vector<int> slow(50, -1);
        std::vector<int> idle(50, -1);
        const std::string head = "GET /session_name HTTP/1.1\r\nHost: localhost\r\nX-Slow: ";
        for (std::size_t sent = 0; !stop_; ++sent) {
            for (std::vector<int> *group : {&slow, &idle}) {
                for (int &fd : *group) {
                    char byte = 0;
                    if (fd >= 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0) {
                        ::close(fd);
                        fd = -1;
                    }
                    if (fd < 0) {
                        fd = connectLoopback(port_);
                    }
                }
            }
            for (const int fd : slow) {
                const char byte = sent < head.size() ? head[sent] : 'x';
                ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            if (sent == 0) {
                placed_.set_value();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (const int fd : slow) {
            ::close(fd);
        }
        for (const int fd : idle) {
            ::close(fd);
        }
    }

    int port_;
    std::atomic<bool> stop_{false};
    std::promise<void> placed_;
    std::future<void> inPlace_ = placed_.get_future();
    std::thread thread_;
};

} // namespace kavrin::test
