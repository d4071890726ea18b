/*
 * Decides which requests a companion serves and signs its answers. refuseStrangers hooks both into
 * the server: callerRefusal runs once a request's head is in, before its body is read, and
 * signAnswer runs once the answer's status is settled, refusals included. One CallerTrust, shared
 * by both hooks, holds the token and secret under a mutex, since answers are signed on worker
 * threads too. issueToken has to run before a token can be matched to this run.
 */
#include "caller_guard.h"

#include "base/config/companion_proof.h"
#include "base/config/companion_secret.h"
#include "loopback_guard.h"

namespace kavrin::companions {

namespace {

constexpr const char *kSecretHeader = "X-Kavrin-Secret";

const std::string kTokenHeader(kCompanionTokenHeader);
const std::string kNonceHeader(kCompanionNonceHeader);
const std::string kProofHeader(kCompanionProofHeader);
const std::string kSecretIdHeader(kCompanionSecretIdHeader);

// `why` has to be fixed text, never a header's value: refuseStrangers puts it into JSON unescaped.
CallerRefusal unknownCaller(const std::string &why) {
    return {401, "this program serves only the app of the user who runs it: " + why};
}

} // namespace

// secretId_ is computed from the member secret_, not the moved-from parameter, so secret_ must
// stay declared before secretId_.
CallerTrust::CallerTrust(std::string secret, std::string secretFile, Now now)
    : secret_(std::move(secret)), secretId_(companionSecretId(secret_)), secretFile_(std::move(secretFile)),
      now_(std::move(now)) {}

CallerTrust::~CallerTrust() {
    if (!tokenFile_.empty()) {
        removeCompanionToken(tokenFile_, token_);
    }
}

void CallerTrust::issueToken(int port) {
    if (secretFile_.empty()) {
        return;
    }
    std::string file = companionTokenFile(secretFile_, port);
    std::string token = writeCompanionToken(file);
    // Locked only after the file is written, so requests never wait for the disk here. If writing
    // throws, tokenFile_ stays unset and the destructor removes nothing.
    const std::lock_guard lock(mutex_);
    token_ = std::move(token);
    tokenFile_ = std::move(file);
}

bool CallerTrust::isToken(std::string_view given) const {
    const std::lock_guard lock(mutex_);
    return sameCompanionText(given, token_);
}

bool CallerTrust::isSecret(std::string_view given) {
    const std::lock_guard lock(mutex_);
    if (sameCompanionText(given, secret_)) {
        return true;
    }
    return readSecretAgain(strangersRead_) && sameCompanionText(given, secret_);
}

void CallerTrust::followSecretOf(std::string_view secretId) {
    const std::lock_guard lock(mutex_);
    if (!secretId.empty() && !sameCompanionText(secretId, secretId_)) {
        readSecretAgain(callersRead_);
    }
}

// Call with mutex_ held; it isn't recursive, so secret() can't be used in here. True means that
// another secret has been taken over, so comparing again is worthwhile.
bool CallerTrust::readSecretAgain(std::chrono::steady_clock::time_point &lastRead) {
    const auto now = now_();
    // min() marks "never read" and is tested first, because subtracting it from now would
    // overflow. With a read at 10.0 s, a call at 10.4 s is turned away and one at 11.0 s reads
    // again.
    if (secretFile_.empty() || (lastRead != std::chrono::steady_clock::time_point::min() && now - lastRead < kReadAgainAfter)) {
        return false;
    }
    // Set before reading, so a failed read also counts against the limit.
    lastRead = now;
    // A file that can't keep a secret now leaves the one held: only the app makes the secret anew.
    std::string secret = readCompanionSecret(secretFile_);
    if (secret.empty() || secret == secret_) {
        return false;
    }
    secret_ = std::move(secret);
    secretId_ = companionSecretId(secret_);
    return true;
}

void CallerTrust::signAnswer(const http::Request &request, http::Response &response) const {
    if (request.get_header_value_count(kNonceHeader) != 1) {
        return;
    }
    const std::string nonce = request.get_header_value(kNonceHeader);
    // secret() locks and copies, so the proof is computed without holding the mutex. It covers
    // status and body, so neither may change afterwards.
    std::string proof = companionAnswerProof(secret(), nonce, response.status, response.body);
    if (!proof.empty()) {
        response.set_header(kProofHeader, proof);
    }
}

std::string CallerTrust::secret() const {
    const std::lock_guard lock(mutex_);
    return secret_;
}

std::optional<CallerRefusal> callerRefusal(const http::Request &request, CallerTrust &trust) {
    if (auto reason = loopbackRefusal(request)) {
        return CallerRefusal{403, std::move(*reason)};
    }
    const std::size_t tokens = request.get_header_value_count(kTokenHeader);
    const std::size_t secrets = request.get_header_value_count(kSecretHeader);
    // Exactly one credential in total: a token together with a secret makes 2 and is refused, even
    // if both are right.
    if (tokens + secrets != 1) {
        return unknownCaller(tokens + secrets == 0 ? "the request carries neither X-Kavrin-Token nor X-Kavrin-Secret"
                                                   : "the request carries more than one X-Kavrin-Token or X-Kavrin-Secret");
    }
    if (tokens == 1 && !trust.isToken(request.get_header_value(kTokenHeader))) {
        return unknownCaller("the request's X-Kavrin-Token is not this run's");
    }
    if (secrets == 1 && !trust.isSecret(request.get_header_value(kSecretHeader))) {
        return unknownCaller("the request's X-Kavrin-Secret is not that user's");
    }
    // Reached only by callers already accepted, so a stranger can't use up the reading kept for
    // them in callersRead_.
    if (request.get_header_value_count(kSecretIdHeader) == 1) {
        trust.followSecretOf(request.get_header_value(kSecretIdHeader));
    }
    return std::nullopt;
}

void refuseStrangers(http::Server &server, std::shared_ptr<CallerTrust> trust) {
    server.set_pre_routing_handler([trust](const http::Request &request, http::Response &response) {
        const auto refusal = callerRefusal(request, *trust);
        if (!refusal) {
            return http::Server::HandlerResponse::Unhandled;
        }
        response.status = refusal->status;
        if (refusal->status == 401) {
            response.set_header("WWW-Authenticate", "Kavrin-Token header=\"X-Kavrin-Token\"");
        }
        // The messages are ours and hold nothing a JSON text would have to escape.
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_content("{\"error\":\"" + refusal->message + "\"}", "application/json");
        return http::Server::HandlerResponse::Handled;
    });
    server.set_answer_signer([trust](const http::Request &request, http::Response &response) {
        trust->signAnswer(request, response);
    });
}

} // namespace kavrin::companions
