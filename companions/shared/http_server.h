#pragma once

// The companions' HTTP layer. Reading and writing happen on one network thread with a deadline on
// every read and write and caps on what a request may hold; the handlers run on a bounded pool of
// workers, so a long decode never keeps other connections from being read, and a slow or silent
// client only ever holds a socket, never a worker. The network library stays inside the .cpp.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kavrin::companions::http {

// Header names compare without regard to case, as HTTP has them.
struct CaseInsensitiveLess {
    bool operator()(const std::string &a, const std::string &b) const;
};

using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;
using Params = std::multimap<std::string, std::string>;

struct Request {
    std::string method;
    std::string target; // as sent, query included
    std::string path;   // percent-decoded, without the query
    Headers headers;    // values exactly as sent: nothing is decoded
    Params params;      // the query, decoded ("+" is a space)
    std::string body;

    bool has_header(const std::string &key) const;
    std::string get_header_value(const std::string &key, std::size_t id = 0) const;
    std::size_t get_header_value_count(const std::string &key) const;
    bool has_param(const std::string &key) const;
    std::string get_param_value(const std::string &key, std::size_t id = 0) const;
    std::size_t get_param_value_count(const std::string &key) const;

    // Whether the client has closed its end while the request is being handled; long work polls
    // this and stops, since nobody is left to read its answer.
    bool is_connection_closed() const;

    std::function<bool()> connectionClosed; // set by the server
    // What the route's weigher had the request wait for (Weight::waited), handed to its handler.
    std::shared_ptr<void> waited;
};

struct Response {
    int status = -1; // -1: the handler set none, which answers 200
    Headers headers;
    std::string body;

    void set_header(const std::string &key, const std::string &value);
    bool has_header(const std::string &key) const;
    std::string get_header_value(const std::string &key, std::size_t id = 0) const;
    void set_content(std::string content, const std::string &contentType);
    void set_content(const char *data, std::size_t size, const std::string &contentType);
};

// What one connection may cost. Every figure is a whole bound, not a per-read one: a client that
// sends its request a byte at a time still runs into headTimeout, one that trickles its body into
// bodyTimeout.
struct ServerLimits {
    // From the moment a connection waits for a request until that request's head has arrived; an
    // idle kept-alive connection is closed after it too.
    std::chrono::milliseconds headTimeout{5000};
    // The whole body, from the moment the head has arrived.
    std::chrono::milliseconds bodyTimeout{10000};
    // Writing one answer; a client that stops reading is dropped.
    std::chrono::milliseconds writeTimeout{30000};
    std::size_t maxHeaderBytes = 32 * 1024; // request line and all header lines together
    std::size_t maxHeaderCount = 100;
    std::size_t maxTargetBytes = 16 * 1024; // room for a percent-encoded PATH_MAX path
    std::size_t maxBodyBytes = 1 << 20;
    // Beyond it, a new connection displaces the one that has been longest at a stage a client
    // drags out (waiting for its head, sending its body, not reading its answer); one whose request
    // a worker is handling is never dropped, and one whose request is in is answered 503 first.
    std::size_t maxConnections = 256;
    std::size_t maxRequestsPerConnection = 100;
    // Answers written but not yet taken by their clients, together; beyond it the connections that
    // have left theirs unread longest are dropped.
    std::size_t maxQueuedAnswerBytes = 16 << 20;
    std::size_t workers = 16;
    // Heavy requests (see Server::Get) run on these workers only, the others waiting without one,
    // so that the rest of the workers answer light requests at once.
    std::size_t heavyWorkers = 4;
    // The workers run at a background priority (10 nicer than they started on Linux, the utility
    // class on macOS) while the network thread keeps its own: a burst of decodes then leaves the
    // cores to the app's window first, which waits for those answers anyway.
    bool backgroundWorkers = false;
};

// What a request will cost, asked on a worker before its handler runs.
struct Weight {
    bool heavy = false;
    // Work under way whose end the request waits for before its handler runs, holding no worker
    // meanwhile: called with what resumes the request, to be called once, from any thread, when that
    // work has ended. `waited` then reaches the handler as Request::waited.
    std::function<void(std::function<void()>)> waitFor;
    std::shared_ptr<void> waited;
};

class Server {
public:
    enum class HandlerResponse { Handled, Unhandled };
    using Handler = std::function<void(const Request &, Response &)>;
    using PreRoutingHandler = std::function<HandlerResponse(const Request &, Response &)>;
    using Logger = std::function<void(const Request &, const Response &)>;
    // Adds to an answer, its status and body final, what proves who wrote it.
    using AnswerSigner = std::function<void(const Request &, Response &)>;
    // Whether a request will take long (a decode), or must first wait for work under way.
    using Weigher = std::function<Weight(const Request &)>;

    explicit Server(ServerLimits limits = {});
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    void Get(const std::string &path, Handler handler);
    // A route whose requests may be heavy: those `isHeavy` finds so are handled on the heavy
    // workers, however many clients send them; those it has wait hold no worker while they do.
    void Get(const std::string &path, Handler handler, Weigher isHeavy);
    void Post(const std::string &path, Handler handler);
    // Runs on the network thread as soon as a request's head is in, before any of its body is read
    // (Request::body is empty then); keep it quick. Answering Handled sends its response and closes
    // the connection, the body never read; Unhandled hands the same Response on to the route.
    void set_pre_routing_handler(PreRoutingHandler handler);
    void set_logger(Logger logger);
    // Runs on every answer a handler (pre-routing included) has made, last before the logger.
    void set_answer_signer(AnswerSigner signer);

    // Listens on the address ("127.0.0.1", "::1"); port 0 picks a free one. Returns the port.
    // Throws std::system_error with the reason. Call before listen(), once per address.
    int bind(const std::string &address, int port);
    // Serves every bound address on this thread until stop().
    void listen();
    // From any thread, also before listen(): listen() then returns at once.
    void stop();

    struct Impl; // the network side, defined with it

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kavrin::companions::http
