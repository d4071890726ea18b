#include "http_server.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string_view>
#include <system_error>
#include <unordered_set>

#if defined(__APPLE__)
#include <pthread/qos.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace kavrin::companions::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

bool CaseInsensitiveLess::operator()(const std::string &a, const std::string &b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

namespace {

template<typename Map>
std::string nthValue(const Map &map, const std::string &key, std::size_t id) {
    auto [begin, end] = map.equal_range(key);
    for (std::size_t i = 0; begin != end; ++begin, ++i) {
        if (i == id) {
            return begin->second;
        }
    }
    return {};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// %XX becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string decoded(std::string_view text, bool plusIsSpace) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            result.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            result.push_back(' ');
        } else {
            result.push_back(c);
        }
    }
    return result;
}

Params queryParams(std::string_view query) {
    Params params;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        if (key.empty()) {
            continue;
        }
        params.emplace(decoded(key, true),
                       equals == std::string_view::npos ? std::string() : decoded(pair.substr(equals + 1), true));
    }
    return params;
}

// The peer has reset the connection, or closed its side of it: a peer that only shut down its
// sending side still waits for its answer. The two look alike until something is sent, so an
// HTTP/1.1 peer is sent one interim answer (which its client skips) once its side has closed; a
// peer that has gone resets the connection on it.
bool peerClosed(int fd, bool canTakeInterim, std::atomic<bool> &interimSent) {
    pollfd probe{fd, POLLRDHUP, 0};
    if (::poll(&probe, 1, 0) <= 0) {
        return false;
    }
    if ((probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        return true;
    }
    if ((probe.revents & POLLRDHUP) == 0) {
        return false;
    }
    if (!canTakeInterim) {
        return true;
    }
    if (!interimSent.exchange(true)) {
        static constexpr std::string_view kInterim = "HTTP/1.1 100 Continue\r\n\r\n";
        return ::send(fd, kInterim.data(), kInterim.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN;
    }
    return false;
}

bool sameText(const std::string &a, const std::string &b) {
    const CaseInsensitiveLess less;
    return !less(a, b) && !less(b, a);
}

// Reads straight into a Request, counting the header lines as they come; the byte bounds are the
// parser's own.
class RequestParser final : public bhttp::basic_parser<true> {
public:
    RequestParser(Request &request, const ServerLimits &limits) : request_(request), limits_(limits) {
        header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
        body_limit(static_cast<std::uint64_t>(limits.maxBodyBytes));
    }

    bool targetTooLong = false;
    bool tooManyHeaders = false;
    int version = 11; // 10 or 11

private:
    void on_request_impl(bhttp::verb, beast::string_view method, beast::string_view target, int httpVersion,
                         beast::error_code &) override {
        version = httpVersion;
        request_.method.assign(method.data(), method.size());
        request_.target.assign(target.data(), target.size());
        targetTooLong = target.size() > limits_.maxTargetBytes;
    }
    void on_response_impl(int, beast::string_view, int, beast::error_code &error) override {
        error = bhttp::error::bad_version;
    }
    void on_field_impl(bhttp::field, beast::string_view name, beast::string_view value,
                       beast::error_code &error) override {
        if (++fields_ > limits_.maxHeaderCount) {
            tooManyHeaders = true;
            error = bhttp::error::header_limit;
            return;
        }
        request_.headers.emplace(std::string(name.data(), name.size()), std::string(value.data(), value.size()));
    }
    void on_header_impl(beast::error_code &error) override {
        // A body whose coding doesn't end in chunked has no end the server could find; read by its
        // length instead, it would be taken for the next request. HTTP/1.0 has no transfer codings
        // at all: such a message's framing can't be trusted.
        if (request_.has_header("Transfer-Encoding") && (version < 11 || !endsInChunked())) {
            error = bhttp::error::bad_transfer_encoding;
        }
    }
    // Nothing is reserved for an announced length: memory follows what arrives, not what a client
    // claims it will send.
    void on_body_init_impl(const boost::optional<std::uint64_t> &, beast::error_code &) override {}
    std::size_t on_body_impl(beast::string_view body, beast::error_code &) override {
        request_.body.append(body.data(), body.size());
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code &) override {}
    std::size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, beast::error_code &) override {
        request_.body.append(body.data(), body.size());
        return body.size();
    }
    void on_finish_impl(beast::error_code &) override {}

    bool endsInChunked() const {
        std::string codings;
        for (auto [begin, end] = request_.headers.equal_range("Transfer-Encoding"); begin != end; ++begin) {
            codings += begin->second + ",";
        }
        std::string last;
        std::size_t start = 0;
        while (start < codings.size()) {
            const std::size_t comma = codings.find(',', start);
            const std::size_t first = codings.find_first_not_of(" \t", start);
            if (first < comma) {
                const std::size_t lastChar = codings.find_last_not_of(" \t", comma - 1);
                last = codings.substr(first, lastChar - first + 1);
            }
            start = comma + 1;
        }
        return sameText(last, "chunked");
    }

    Request &request_;
    const ServerLimits &limits_;
    std::size_t fields_ = 0;
};

bool headerValueIsSafe(const std::string &text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

// The head of an answer; the body goes out after it as it is.
std::string answerHead(const Response &response, bool keepAlive) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " ";
    const beast::string_view reason = bhttp::obsolete_reason(static_cast<bhttp::status>(response.status));
    out.append(reason.data(), reason.size());
    out += "\r\n";
    for (const auto &[name, value] : response.headers) {
        const auto same = [&](const char *other) { return sameText(name, other); };
        // The layer states the length and the connection itself; nothing may split the head.
        if (same("Content-Length") || same("Connection") || same("Transfer-Encoding") || !headerValueIsSafe(name) ||
            !headerValueIsSafe(value)) {
            continue;
        }
        out += name + ": " + value + "\r\n";
    }
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return out;
}

} // namespace

bool Request::has_header(const std::string &key) const { return headers.find(key) != headers.end(); }

std::string Request::get_header_value(const std::string &key, std::size_t id) const {
    return nthValue(headers, key, id);
}

std::size_t Request::get_header_value_count(const std::string &key) const { return headers.count(key); }

bool Request::has_param(const std::string &key) const { return params.find(key) != params.end(); }

std::string Request::get_param_value(const std::string &key, std::size_t id) const {
    return nthValue(params, key, id);
}

std::size_t Request::get_param_value_count(const std::string &key) const { return params.count(key); }

bool Request::is_connection_closed() const { return connectionClosed && connectionClosed(); }

void Response::set_header(const std::string &key, const std::string &value) { headers.emplace(key, value); }

bool Response::has_header(const std::string &key) const { return headers.find(key) != headers.end(); }

std::string Response::get_header_value(const std::string &key, std::size_t id) const {
    return nthValue(headers, key, id);
}

void Response::set_content(std::string content, const std::string &contentType) {
    body = std::move(content);
    headers.erase("Content-Type");
    headers.emplace("Content-Type", contentType);
}

void Response::set_content(const char *data, std::size_t size, const std::string &contentType) {
    set_content(std::string(data, size), contentType);
}

namespace {

// Lowers the calling worker's priority, once per thread.
void runInBackground() {
    thread_local bool lowered = false;
    if (lowered) {
        return;
    }
    lowered = true;
#if defined(__APPLE__)
    pthread_set_qos_class_self_np(QOS_CLASS_UTILITY, 0);
#elif defined(__linux__)
    // Per thread on Linux: the process's other threads keep theirs. Below the process's own
    // priority, which may already be lowered; a failure leaves it as it was.
    constexpr int kBackgroundNice = 10;
    constexpr int kLowestNice = 19;
    const auto thread = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, thread);
    if (errno == 0) {
        setpriority(PRIO_PROCESS, thread, std::min(now + kBackgroundNice, kLowestNice));
    }
#endif
}

} // namespace

class Session;

struct Server::Impl {
    explicit Impl(ServerLimits given)
        : limits(given), heavyPool(std::max<std::size_t>(limits.heavyWorkers, 1)),
          pool(std::max<std::size_t>(limits.workers, 1)) {}

    struct Route {
        Handler handler;
        Weigher isHeavy; // none: always light
    };

    // Which time a request comes to a worker: as it arrived, on a heavy worker, or back from waiting.
    enum class Pass { arrived, heavy, resumed };

    void accept(tcp::acceptor &acceptor);
    void admit(tcp::socket socket);
    // Decodes the target and asks the pre-routing handler, on the network thread once the head is
    // in; true when that handler has answered (the answer logged), so the body is never read.
    bool screen(Request &request, Response &response);
    // Settles an answer's status and logs it.
    void finish(const Request &request, Response &response);
    // Handles the request on a worker. Gives false, having done nothing but route and weigh it, when
    // it must wait first (`weight` says for what) or is heavy on its first pass: it then goes to the
    // heavy workers.
    bool handle(Request &request, Response &response, Pass pass, Weight &weight);
    // Makes room for `bytes` more of unread answers by dropping the connections that have left
    // theirs unread longest, never `writer` itself. On the network thread.
    void makeRoomForAnswer(std::size_t bytes, const Session *writer);

    ServerLimits limits;
    std::map<std::string, Route> gets;
    std::map<std::string, Route> posts;
    PreRoutingHandler preRouting;
    Logger logger;
    AnswerSigner answerSigner;

    // Touched on the network thread, but a session may end elsewhere when the server shuts down.
    std::mutex sessionsMutex;
    std::unordered_set<Session *> sessions;
    std::size_t queuedAnswerBytes = 0; // on the network thread

    asio::io_context io{1};
    std::vector<std::unique_ptr<tcp::acceptor>> acceptors;
    std::atomic<bool> stopped{false};
    // Last, so that they are joined first: a finishing handler still posts its answer to `io`.
    asio::thread_pool heavyPool;
    asio::thread_pool pool;
};

// One connection. Everything but the handler runs on the network thread.
class Session : public std::enable_shared_from_this<Session> {
public:
    // Where the connection is; a client can drag out all of them but `running`.
    enum class Stage { head, body, queued, running, writing, lingering };

    Session(Server::Impl &server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {
        const std::lock_guard lock(server_.sessionsMutex);
        server_.sessions.insert(this);
    }
    ~Session() {
        const std::lock_guard lock(server_.sessionsMutex);
        server_.sessions.erase(this);
    }

    void start() { readHead(); }

    // Past the connection limit with every connection at work: told to come back, then closed.
    void refuseBusy() { write(busyAnswer(), {}, false); }

    // Makes room for a newcomer. A client whose request is in, read or not, is told to come back,
    // since it waits for an answer; one that sent no whole head yet, or drags out its body or its
    // answer, just loses the connection. One whose request a worker has taken meanwhile stays.
    void displace() {
        Stage stage = stage_.load();
        if (stage == Stage::queued && !stage_.compare_exchange_strong(stage, Stage::lingering)) {
            return; // taken by a worker after all
        }
        if (stage == Stage::running) {
            return;
        }
        if (stage == Stage::queued || (stage == Stage::head && holdsHead())) {
            // Short enough for any send buffer: written at once or not at all, never waited for.
            const std::string answer = busyAnswer();
            ::send(stream_.socket().native_handle(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        close();
    }

    Stage stage() const { return stage_; }
    bool isClosed() const { return *closed_; }
    std::chrono::steady_clock::time_point stageSince() const {
        return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(stageSince_.load()));
    }
    std::size_t unreadAnswerBytes() const { return answerBytes_; }
    // Ends the connection, its answer no longer counted as queued.
    void dropAnswer() {
        answerBytes_ = 0;
        close();
    }

    void close() {
        *closed_ = true;
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

private:
    static std::string busyAnswer() {
        Response response;
        response.status = 503;
        response.set_header("Retry-After", "1");
        return answerHead(response, false);
    }

    // Whether a whole head has arrived, read already or still with the system.
    bool holdsHead() {
        const std::size_t limit = server_.limits.maxHeaderBytes;
        std::string seen(static_cast<const char *>(buffer_.data().data()), std::min(buffer_.size(), limit));
        if (seen.size() < limit) {
            std::string waiting(limit - seen.size(), '\0');
            const ssize_t got = ::recv(stream_.socket().native_handle(), waiting.data(), waiting.size(),
                                       MSG_PEEK | MSG_DONTWAIT);
            seen.append(waiting.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        return seen.find("\r\n\r\n") != std::string::npos;
    }

    void enter(Stage stage) {
        stageSince_ = std::chrono::steady_clock::now().time_since_epoch().count();
        stage_ = stage;
    }

    void readHead() {
        request_ = std::make_shared<Request>();
        response_ = std::make_shared<Response>();
        parser_.emplace(*request_, server_.limits);
        enter(Stage::head);
        stream_.expires_after(server_.limits.headTimeout);
        bhttp::async_read_header(stream_, buffer_, *parser_,
                                 [self = shared_from_this()](beast::error_code error, std::size_t) {
                                     self->onHead(error);
                                 });
    }

    void onHead(beast::error_code error) {
        if (error) {
            return failRead(error);
        }
        if (parser_->targetTooLong) {
            return refuse(414);
        }
        // A caller the server won't serve is answered before any of its body is read, and then
        // left: nothing it sends is ever read or kept.
        if (server_.screen(*request_, *response_)) {
            buffer_ = {};
            closeAfterAnswer_ = true;
            std::string body = request_->method == "HEAD" ? std::string() : std::move(response_->body);
            return write(answerHead(*response_, false), std::move(body), false);
        }
        if (parser_->is_done()) {
            return dispatch();
        }
        enter(Stage::body);
        // One deadline for the whole body, however it trickles in. It cancels the read rather than
        // closing the socket, so the client is still told.
        stream_.expires_never();
        bodyTimer_.expires_after(server_.limits.bodyTimeout);
        bodyTimer_.async_wait([weak = weak_from_this()](beast::error_code error) {
            if (auto self = weak.lock(); self && !error) {
                self->bodyTimedOut_ = true;
                beast::error_code ignored;
                self->stream_.socket().cancel(ignored);
            }
        });
        // A client that asks first (curl does, for bodies over a kilobyte) would otherwise wait a
        // second of its own before sending the body.
        const std::string expect = request_->get_header_value("Expect");
        if (parser_->version >= 11 && sameText(expect, "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream_, asio::buffer(kContinue), [self = shared_from_this()](beast::error_code error, std::size_t) {
                if (error) {
                    return self->close();
                }
                self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody() {
        bhttp::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            self->bodyTimer_.cancel();
            if (error) {
                return self->failRead(error);
            }
            self->dispatch();
        });
    }

    void failRead(beast::error_code error) {
        if (error == bhttp::error::header_limit) {
            return refuse(431);
        }
        if (error == bhttp::error::body_limit) {
            return refuse(413);
        }
        // A body that never completes (its chunks ended by bare line feeds, which read as no end at
        // all) is told so rather than dropped.
        if (bodyTimedOut_ && stream_.socket().is_open()) {
            return refuse(408);
        }
        if (error == bhttp::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::operation_aborted || error == asio::error::eof ||
            error == asio::error::connection_reset || !stream_.socket().is_open()) {
            return close();
        }
        refuse(400);
    }

    // Answers a request that won't be served and ends the connection.
    void refuse(int status) {
        Response response;
        response.status = status;
        write(answerHead(response, false), {}, false);
    }

    void dispatch() {
        stream_.expires_never();
        keepAlive_ = parser_->keep_alive() && ++served_ < server_.limits.maxRequestsPerConnection;
        const int fd = stream_.socket().native_handle();
        auto interimSent = std::make_shared<std::atomic<bool>>(false);
        request_->connectionClosed = [fd, closed = closed_, http11 = parser_->version >= 11, interimSent] {
            return *closed || peerClosed(fd, http11, *interimSent);
        };
        enter(Stage::queued);
        asio::post(server_.pool, [self = shared_from_this(), request = request_, response = response_, keepAlive = keepAlive_] {
            self->serve(request, response, keepAlive, Server::Impl::Pass::arrived);
        });
    }

    // On a worker.
    void serve(const std::shared_ptr<Request> &request, std::shared_ptr<Response> response, bool keepAlive,
               Server::Impl::Pass pass) {
        if (server_.limits.backgroundWorkers) {
            runInBackground();
        }
        Stage queued = Stage::queued;
        if (*closed_ || !stage_.compare_exchange_strong(queued, Stage::running)) {
            return; // dropped while it waited: nobody is left to read an answer
        }
        enter(Stage::running);
        Weight weight;
        if (!server_.handle(*request, *response, pass, weight)) {
            enter(Stage::queued);
            if (weight.waitFor) {
                request->waited = std::move(weight.waited);
                weight.waitFor([self = shared_from_this(), request, response, keepAlive] {
                    asio::post(self->server_.pool, [self, request, response, keepAlive] {
                        self->serve(request, response, keepAlive, Server::Impl::Pass::resumed);
                    });
                });
                return;
            }
            asio::post(server_.heavyPool, [self = shared_from_this(), request, response, keepAlive] {
                self->serve(request, response, keepAlive, Server::Impl::Pass::heavy);
            });
            return;
        }
        std::string head = answerHead(*response, keepAlive);
        std::string body = request->method == "HEAD" ? std::string() : std::move(response->body);
        response.reset();
        asio::post(stream_.get_executor(),
                   [self = shared_from_this(), head = std::move(head), body = std::move(body), keepAlive]() mutable {
                       self->write(std::move(head), std::move(body), keepAlive);
                   });
    }

    void write(std::string head, std::string body, bool keepAlive) {
        enter(Stage::writing);
        head_ = std::move(head);
        body_ = std::move(body);
        answerBytes_ = head_.size() + body_.size();
        server_.makeRoomForAnswer(answerBytes_, this);
        server_.queuedAnswerBytes += answerBytes_;
        stream_.expires_after(server_.limits.writeTimeout);
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body_)};
        asio::async_write(stream_, buffers, [self = shared_from_this(), keepAlive](beast::error_code error, std::size_t) {
            self->server_.queuedAnswerBytes -= self->answerBytes_;
            self->answerBytes_ = 0;
            self->head_ = {};
            self->body_ = {};
            if (error) {
                return self->close();
            }
            if (keepAlive) {
                return self->readHead();
            }
            if (self->closeAfterAnswer_) {
                return self->close();
            }
            self->linger();
        });
    }

    // Closing with unread bytes would reset the connection and could drop the answer just sent,
    // so what the client still sends is read and thrown away, for a short while and up to a bound.
    void linger() {
        enter(Stage::lingering);
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(std::min<std::chrono::milliseconds>(server_.limits.headTimeout, std::chrono::seconds(2)));
        drain();
    }

    void drain() {
        stream_.async_read_some(asio::buffer(discard_), [self = shared_from_this()](beast::error_code error, std::size_t n) {
            self->drained_ += n;
            if (error || self->drained_ > kMaxDrained) {
                return self->close();
            }
            self->drain();
        });
    }

    static constexpr std::size_t kMaxDrained = 256 * 1024;

    Server::Impl &server_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::shared_ptr<Request> request_;
    std::shared_ptr<Response> response_; // what the pre-routing handler began, the route finishes
    std::optional<RequestParser> parser_;
    std::string head_;
    std::string body_;
    std::size_t answerBytes_ = 0; // of head_ and body_, counted in queuedAnswerBytes
    std::array<char, 8192> discard_{};
    std::size_t drained_ = 0;
    std::size_t served_ = 0;
    bool keepAlive_ = false;
    bool closeAfterAnswer_ = false; // the body, if any, is left unread
    asio::steady_timer bodyTimer_{stream_.get_executor()};
    bool bodyTimedOut_ = false;
    // Set on the network thread and by workers, read under sessionsMutex on the network thread.
    std::atomic<Stage> stage_{Stage::head};
    std::atomic<std::chrono::steady_clock::rep> stageSince_{0};
    // Read by a request's handler on a worker, which may outlive the socket's descriptor number.
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
};

void Server::Impl::accept(tcp::acceptor &acceptor) {
    acceptor.async_accept(io, [this, &acceptor](beast::error_code error, tcp::socket socket) {
        if (error == asio::error::operation_aborted || !acceptor.is_open()) {
            return;
        }
        if (error) {
            // Out of descriptors, most likely: pause rather than spin on the same failure.
            auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
            timer->async_wait([this, &acceptor, timer](beast::error_code) { accept(acceptor); });
            return;
        }
        admit(std::move(socket));
        accept(acceptor);
    });
}

void Server::Impl::admit(tcp::socket socket) {
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::shared_ptr<Session> displaced;
    bool busy = false;
    {
        const std::lock_guard lock(sessionsMutex);
        // Those closed already are on their way out, so they neither count nor can make room.
        const auto open = std::count_if(sessions.begin(), sessions.end(), [](const Session *s) { return !s->isClosed(); });
        if (static_cast<std::size_t>(open) >= limits.maxConnections) {
            // The connection that has been longest at a stage its client drags out is the likeliest
            // to be slow on purpose: waiting for its head, sending its body, not reading its answer,
            // or, failing those, waiting for a worker. One being handled is never dropped.
            const auto rank = [](Session::Stage stage) { return stage == Session::Stage::queued ? 1 : 0; };
            Session *oldest = nullptr;
            for (Session *session : sessions) {
                if (session->stage() == Session::Stage::running || session->isClosed()) {
                    continue;
                }
                if (oldest == nullptr || rank(session->stage()) < rank(oldest->stage()) ||
                    (rank(session->stage()) == rank(oldest->stage()) && session->stageSince() < oldest->stageSince())) {
                    oldest = session;
                }
            }
            if (oldest == nullptr) {
                busy = true;
            } else {
                displaced = oldest->weak_from_this().lock();
            }
        }
    }
    if (busy) {
        // It only writes its short answer and goes, briefly beyond the limit.
        std::make_shared<Session>(*this, std::move(socket))->refuseBusy();
        return;
    }
    if (displaced) {
        displaced->displace();
    }
    std::make_shared<Session>(*this, std::move(socket))->start();
}

void Server::Impl::makeRoomForAnswer(std::size_t bytes, const Session *writer) {
    std::vector<std::shared_ptr<Session>> dropped;
    {
        const std::lock_guard lock(sessionsMutex);
        std::vector<Session *> writers;
        for (Session *session : sessions) {
            if (session != writer && session->stage() == Session::Stage::writing && session->unreadAnswerBytes() > 0) {
                writers.push_back(session);
            }
        }
        std::sort(writers.begin(), writers.end(),
                  [](const Session *a, const Session *b) { return a->stageSince() < b->stageSince(); });
        for (Session *session : writers) {
            if (queuedAnswerBytes + bytes <= limits.maxQueuedAnswerBytes) {
                break;
            }
            if (auto held = session->weak_from_this().lock()) {
                dropped.push_back(std::move(held));
            }
        }
    }
    for (const auto &session : dropped) {
        // Its answer is freed as soon as the cancelled write ends, a moment later.
        queuedAnswerBytes -= session->unreadAnswerBytes();
        session->dropAnswer();
    }
}

bool Server::Impl::handle(Request &request, Response &response, Pass pass, Weight &weight) {
    try {
        const std::map<std::string, Route> *routes = nullptr;
        // HEAD is served by no route: a GET may act (the manager's /update does), and HEAD must not.
        if (request.method == "GET") {
            routes = &gets;
        } else if (request.method == "POST") {
            routes = &posts;
        }
        static const std::array<std::string_view, 5> otherKnown{"HEAD", "PUT", "DELETE", "OPTIONS", "PATCH"};
        const auto route = routes != nullptr ? routes->find(request.path) : gets.end();
        if (routes != nullptr && route != routes->end()) {
            // Weighed again on a heavy worker: a decode of the same file may have begun meanwhile.
            if (pass != Pass::resumed && route->second.isHeavy) {
                weight = route->second.isHeavy(request);
                if (weight.waitFor || (weight.heavy && pass == Pass::arrived)) {
                    return false;
                }
            }
            route->second.handler(request, response);
            if (response.status == -1) {
                response.status = 200;
            }
        } else if (routes == nullptr &&
                   std::find(otherKnown.begin(), otherKnown.end(), request.method) == otherKnown.end()) {
            response.status = 400;
        } else if (response.status == -1) {
            const bool get = gets.contains(request.path);
            const bool post = posts.contains(request.path);
            if (get || post) {
                // The path is served, by another method.
                response.status = 405;
                response.set_header("Allow", get && post ? "GET, POST" : get ? "GET" : "POST");
            } else {
                response.status = 404;
            }
        }
    } catch (...) {
        response = Response{};
        response.status = 500;
    }
    finish(request, response);
    return true;
}

bool Server::Impl::screen(Request &request, Response &response) {
    try {
        const std::string_view target = request.target;
        const std::size_t question = target.find('?');
        request.path = decoded(target.substr(0, question), false);
        if (question != std::string_view::npos) {
            request.params = queryParams(target.substr(question + 1));
        }
        if (!preRouting || preRouting(request, response) != HandlerResponse::Handled) {
            return false;
        }
    } catch (...) {
        response = Response{};
        response.status = 500;
    }
    finish(request, response);
    return true;
}

void Server::Impl::finish(const Request &request, Response &response) {
    if (response.status < 100 || response.status > 999) {
        response.status = 500;
    }
    if (answerSigner) {
        try {
            answerSigner(request, response);
        } catch (...) {
            // Unsigned, the answer is one its caller won't act on.
        }
    }
    if (logger) {
        try {
            logger(request, response);
        } catch (...) {
        }
    }
}

Server::Server(ServerLimits limits) : impl_(std::make_unique<Impl>(limits)) {}

Server::~Server() {
    stop();
    // Heavy requests still waiting are dropped with their connections; those running end first.
    impl_->heavyPool.stop();
    impl_->pool.join();
    impl_->heavyPool.join();
}

void Server::Get(const std::string &path, Handler handler) { impl_->gets[path] = {std::move(handler), nullptr}; }

void Server::Get(const std::string &path, Handler handler, Weigher isHeavy) {
    impl_->gets[path] = {std::move(handler), std::move(isHeavy)};
}

void Server::Post(const std::string &path, Handler handler) { impl_->posts[path] = {std::move(handler), nullptr}; }

void Server::set_pre_routing_handler(PreRoutingHandler handler) { impl_->preRouting = std::move(handler); }

void Server::set_logger(Logger logger) { impl_->logger = std::move(logger); }

void Server::set_answer_signer(AnswerSigner signer) { impl_->answerSigner = std::move(signer); }

int Server::bind(const std::string &address, int port) {
    const auto ip = asio::ip::make_address(address);
    const tcp::endpoint endpoint(ip, static_cast<unsigned short>(port));
    auto acceptor = std::make_unique<tcp::acceptor>(impl_->io);
    beast::error_code error;
    acceptor->open(endpoint.protocol(), error);
    if (!error && ip.is_v6()) {
        acceptor->set_option(asio::ip::v6_only(true), error);
    }
    if (!error) {
        // Address reuse only: a second server must never share the port.
        acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor->bind(endpoint, error);
    }
    if (!error) {
        acceptor->listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw std::system_error(error.value(), std::system_category(), error.message());
    }
    const int bound = acceptor->local_endpoint().port();
    impl_->acceptors.push_back(std::move(acceptor));
    return bound;
}

void Server::listen() {
    for (const auto &acceptor : impl_->acceptors) {
        impl_->accept(*acceptor);
    }
    if (!impl_->stopped) {
        impl_->io.run();
    }
}

void Server::stop() {
    if (impl_->stopped.exchange(true)) {
        return;
    }
    impl_->io.stop();
}

} // namespace kavrin::companions::http
