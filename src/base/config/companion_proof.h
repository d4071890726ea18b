#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kavrin {

// How the app and its companions prove themselves to each other without the user's secret ever
// crossing the wire (docs/design-notes.md, "The app and its companions prove themselves"):
// - a companion that holds its port on every loopback address writes a token of its own run beside
//   the secret (companionTokenFile), and accepts a request that carries it in kCompanionTokenHeader;
//   the token goes with the companion, so a listener that takes the port gets no token that works;
// - the app sends a fresh nonce with each request, and acts on an answer only when it carries the
//   answer's MAC under the secret (companionAnswerProof), which no program without the secret makes.
inline constexpr std::string_view kCompanionTokenHeader = "X-Kavrin-Token";
inline constexpr std::string_view kCompanionNonceHeader = "X-Kavrin-Nonce";
inline constexpr std::string_view kCompanionProofHeader = "X-Kavrin-Proof";
// Which secret the app holds (a keyed hash of it, of no use without it): a companion that holds
// another looks at the secret file again.
inline constexpr std::string_view kCompanionSecretIdHeader = "X-Kavrin-Secret-Id";

// "<folder of the secret file>/companion-<port>.token"; empty when the secret file has no folder.
std::string companionTokenFile(const std::string &secretFile, int port);

struct CompanionToken {
    std::string token;
    long pid = 0; // the companion that wrote it
};

// The token in `path` when the file is the user's own, closed to others and well formed.
std::optional<CompanionToken> readCompanionToken(const std::string &path);

// Writes a new token of this process at `path` (0600, put in place at once) and returns it; the
// file holds header lines, so a script hands it to curl as `-H @<file>`. Throws
// CompanionSecretError with the reason.
std::string writeCompanionToken(const std::string &path);

// Removes the token file when it still holds `token` (a later run's stays).
void removeCompanionToken(const std::string &path, const std::string &token);

// A new random nonce of a request, as hex.
std::string newCompanionNonce();

// The companion's proof that it holds `secret`: the MAC, as hex, of the request's nonce, the
// answer's status and a hash of its body. Empty when the secret or the nonce is not well formed.
std::string companionAnswerProof(std::string_view secret, std::string_view nonce, int status, std::string_view body);

// The public name of `secret`: equal for equal secrets, and no help in finding one.
std::string companionSecretId(std::string_view secret);

// Compares two texts in a time that shows only their lengths.
bool sameCompanionText(std::string_view given, std::string_view expected);

} // namespace kavrin
