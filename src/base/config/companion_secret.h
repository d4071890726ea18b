#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kavrin {

// The secret that lets the app of one user, and no one else, use that user's companions (the
// local server and the manager app). It lives in a file only the user can read; every request to
// a companion carries it in the header below, and a companion refuses a request without it.
// The file holds that header line itself, so a script hands it to curl as `-H @<file>` and the
// secret never shows on a command line.
inline constexpr std::string_view kCompanionSecretHeader = "X-Kavrin-Secret";

class CompanionSecretError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whose folder holds the secret: the app's own (defaultCompanionSecretFile), which it keeps closed
// to others, or one the user named (--secret-file, KAVRIN_SECRET_FILE), which is never changed.
enum class SecretFolder { appsOwn, named };

// "<home>/Library/Application Support/Zelta/companion-secret": in a folder of its own, which is
// kept to the user alone (0700).
std::string defaultCompanionSecretFile(const std::string &home);

// The file a companion reads: `given` (its --secret-file) when it names one, else `named` (the
// KAVRIN_SECRET_FILE it inherits from the app that started it, which reads the same), else the
// user's own under `home`. Throws CompanionSecretError when there is none of them.
std::string companionSecretFile(const std::string &given, const std::string &named, const std::string &home);

// Whose folder companionSecretFile chose for the same `given` and `named`.
SecretFolder companionSecretFolder(const std::string &given, const std::string &named);

// The secret in the file at `path`, made (with its folder) on first use. A folder or file that
// others could read or change, or that is not the user's, can't keep a secret: a file that is the
// user's but was readable by others, or holds no secret, is made anew (with `note` told why); the
// app's own folder open to others is closed (`note` told), a named one is refused, as is a folder
// that is not the user's. Throws CompanionSecretError with the reason. Neither the secret nor
// anything of it is ever in a note or an error.
std::string loadCompanionSecret(const std::string &path, const std::function<void(const std::string &)> &note = {},
                                SecretFolder folder = SecretFolder::named);

// The secret in the file at `path` as it stands, never made anew: empty when the file can't keep one
// or holds none. For a companion that follows the secret the app keeps.
std::string readCompanionSecret(const std::string &path);

// The secret in a file's text (the header line), or empty when the text holds none.
std::string companionSecretFromText(std::string_view text);

} // namespace kavrin
