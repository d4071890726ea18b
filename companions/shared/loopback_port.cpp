#include "loopback_port.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace kavrin::companions {

namespace {

// Owns one descriptor, so every return, throw or retry closes it; a copy would close it twice.
class Socket {
public:
    explicit Socket(int family) : fd_(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

} // namespace

int freeLoopbackPort() {
    constexpr int kTries = 50;
    int lastError = EADDRINUSE;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const Socket v4(AF_INET);
        // Zeroing leaves the port 0, which makes bind pick one; getsockname then writes it back
        // here.
        sockaddr_in address4{};
        address4.sin_family = AF_INET;
        address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address4;
        if (v4.fd() < 0 || ::bind(v4.fd(), reinterpret_cast<sockaddr *>(&address4), sizeof address4) != 0 ||
            ::getsockname(v4.fd(), reinterpret_cast<sockaddr *>(&address4), &length) != 0) {
            throw std::system_error(errno, std::generic_category(), "cannot pick a port on 127.0.0.1");
        }
        const Socket v6(AF_INET6);
        if (v6.fd() < 0) {
            return ntohs(address4.sin_port); // no IPv6 here: nobody can hold [::1] either
        }
        const int only = 1;
        ::setsockopt(v6.fd(), IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
        sockaddr_in6 address6{};
        address6.sin6_family = AF_INET6;
        address6.sin6_addr = in6addr_loopback;
        // Both fields are in network byte order, so no conversion.
        address6.sin6_port = address4.sin_port;
        // A machine without a usable ::1 counts as free; other errors, such as EADDRINUSE, lead to
        // another attempt.
        if (::bind(v6.fd(), reinterpret_cast<sockaddr *>(&address6), sizeof address6) == 0 || errno == EADDRNOTAVAIL ||
            errno == EAFNOSUPPORT) {
            return ntohs(address4.sin_port);
        }
        lastError = errno;
    }
    throw std::system_error(lastError, std::generic_category(), "cannot find a port free on 127.0.0.1 and [::1]");
}

} // namespace kavrin::companions
