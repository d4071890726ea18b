#pragma once

#include "http_server.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kavrin::companions {

// Why a companion refuses a request before routing it, and the status that says so.
struct CallerRefusal {
    int status;
    std::string message;
};

// What a companion knows its user's app by: this run's token, which it writes beside the user's
// secret once it holds its port (issueToken) and removes when it ends, and the secret itself,
// followed in its file. The app proves nothing to a listener by the token, which dies with the run
// that made it; the companion proves itself to the app by a MAC of each answer under the secret
// (signAnswer, companion_proof.h). Thread-safe.
class CallerTrust {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    // How often, at most, the secret file is read again for callers that hold another secret.
    static constexpr std::chrono::seconds kReadAgainAfter{1};

    // With no `secretFile`, the secret stays as given and no token is written.
    explicit CallerTrust(std::string secret, std::string secretFile = {}, Now now = &std::chrono::steady_clock::now);
    ~CallerTrust();
    CallerTrust(const CallerTrust &) = delete;
    CallerTrust &operator=(const CallerTrust &) = delete;

    // Writes this run's token for `port`; call once the port is held on every loopback address.
    // Throws CompanionSecretError when it can't be written.
    void issueToken(int port);

    // Whether `given` is this run's token.
    bool isToken(std::string_view given) const;
    // Whether `given` is the user's secret; a secret that is not the one held has the file read
    // again (at most once per kReadAgainAfter), so a secret the app has made anew is taken at once.
    bool isSecret(std::string_view given);
    // A caller that holds a secret named `secretId` (companionSecretId) that is not the one held has
    // the file read again, as above.
    void followSecretOf(std::string_view secretId);
    // Adds the proof of the answer to a request that asked for one (its nonce).
    void signAnswer(const http::Request &request, http::Response &response) const;

    std::string secret() const;

private:
    bool readSecretAgain(std::chrono::steady_clock::time_point &lastRead);

    mutable std::mutex mutex_;
    std::string secret_;
    std::string secretId_;
    const std::string secretFile_;
    const Now now_;
    // Kept apart so that strangers' wrong secrets never hold back the app's own reading.
    std::chrono::steady_clock::time_point strangersRead_ = std::chrono::steady_clock::time_point::min();
    std::chrono::steady_clock::time_point callersRead_ = std::chrono::steady_clock::time_point::min();
    std::string token_;
    std::string tokenFile_;
};

// The companions act with their user's rights, so they serve only that user's app: a request must
// come from a program on this machine (loopbackRefusal: 403) and carry this run's token in
// X-Kavrin-Token or the user's secret in X-Kavrin-Secret (401 without either or with another).
// Both are compared in constant time.
std::optional<CallerRefusal> callerRefusal(const http::Request &request, CallerTrust &trust);

// Refuses every request callerRefusal finds wanting with a JSON {"error": message} answer before
// any route sees it, and signs every answer that a request asks a proof of.
void refuseStrangers(http::Server &server, std::shared_ptr<CallerTrust> trust);

} // namespace kavrin::companions
