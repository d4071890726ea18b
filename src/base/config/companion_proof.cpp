/*
 * Creates, reads and removes the token file of a companion's run, and computes the keyed hashes by
 * which an answer or a secret is recognised. Tokens and nonces come from the same source, random
 * bytes written out as lowercase hex. A token is stored through a temporary file and a rename, and
 * is read back through checks on the open file and on its text, with a per-thread cache in front.
 * Both hashes first turn the secret's hex into a key and give empty text when that fails, which
 * sameCompanionText refuses as an expected value.
 */
#include "base/config/companion_proof.h"

#include "base/config/companion_secret.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavrin {

namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kNonceBytes = 32;
constexpr std::size_t kSecretIdBytes = 16;
constexpr std::string_view kPidHeader = "X-Kavrin-Pid";
// Bumped whenever what the proof covers changes, so an old companion's proof never passes.
constexpr std::string_view kProofContext = "kavrin-answer-1";
constexpr std::string_view kSecretIdContext = "kavrin-secret-id-1";

void startRandomSource() {
    // sodium_init returns 1 when the library is already set up, so repeated calls are fine and
    // only a negative result is a failure.
    if (::sodium_init() < 0) {
        throw CompanionSecretError("the random number source could not be started");
    }
}

std::string randomHex(std::size_t bytes) {
    startRandomSource();
    std::string raw(bytes, '\0');
    ::randombytes_buf(raw.data(), raw.size());
    // sodium_bin2hex writes two digits per byte and a terminating null: 32 bytes need room for 65
    // characters, and pop_back then drops the null to leave 64.
    std::string hex(bytes * 2 + 1, '\0');
    ::sodium_bin2hex(hex.data(), hex.size(), reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    ::sodium_memzero(raw.data(), raw.size());
    hex.pop_back();
    return hex;
}

bool isLowerHex(std::string_view text, std::size_t length) {
    return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// The secret's 32 bytes as the MAC's key; false when the secret is not one.
bool secretKey(std::string_view secret, std::array<unsigned char, crypto_auth_hmacsha512256_KEYBYTES> &key) {
    std::size_t length = 0;
    // sodium_hex2bin would take uppercase digits too; checking first keeps one accepted spelling
    // per key, 64 lowercase digits for 32 bytes.
    return isLowerHex(secret, key.size() * 2) &&
           ::sodium_hex2bin(key.data(), key.size(), secret.data(), secret.size(), nullptr, &length, nullptr) == 0 &&
           length == key.size();
}

std::string hexText(const unsigned char *bytes, std::size_t size) {
    std::string hex(size * 2 + 1, '\0');
    ::sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

std::string tokenFileFailure(const std::string &what, int error) { return what + ": " + std::strerror(error); }

// The value of the header line `name: value` in `text`, or empty.
std::string_view tokenFileHeader(std::string_view text, std::string_view name) {
    // Takes one line per turn, and the first match wins. The result is a view into `text`, so it
    // must not outlive the buffer behind it.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // The strict comparison asks for at least one character after ": ", so a header with an
        // empty value is passed over like a missing one.
        if (line.size() > name.size() + 2 && line.starts_with(name) && line.substr(name.size(), 2) == ": ") {
            return line.substr(name.size() + 2);
        }
    }
    return {};
}

} // namespace

// The folder keeps its slash: "/home/u/secret" with port 64183 gives
// "/home/u/companion-64183.token".
std::string companionTokenFile(const std::string &secretFile, int port) {
    const std::size_t slash = secretFile.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return secretFile.substr(0, slash + 1) + "companion-" + std::to_string(port) + ".token";
}

namespace {

// What names a token file's content: a file replaced (the companion writes by rename), written to
// at another length or in another tick of the file system's clock, or given another owner or mode
// shows here.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;
    uid_t owner;
    mode_t mode;

    explicit FileIdentity(const struct stat &status)
        : device(status.st_dev), inode(status.st_ino), size(status.st_size), modified(status.st_mtim),
          changed(status.st_ctim), owner(status.st_uid), mode(status.st_mode) {}

    // Compared field by field because timespec has no equality of its own, and comparing raw
    // memory could trip over padding bytes.
    bool operator==(const FileIdentity &other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec &&
               owner == other.owner && mode == other.mode;
    }
};

struct ReadToken {
    FileIdentity identity;
    CompanionToken token;
};

std::optional<ReadToken> readTokenFile(const std::string &path) {
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging on a named pipe without a writer. The checks below use the descriptor, so
    // they concern the very file that is read.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat status {};
    // The two lines that writeCompanionToken writes take little more than 100 bytes, 81 of them
    // for the token line, so one read into this buffer holds them.
    std::array<char, 256> buffer{};
    // Stays negative when a check below fails, so a refused file and a failed read leave by the
    // same return.
    ssize_t got = -1;
    // Only a file of the user's that nobody else could have written names a companion of theirs.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 077) == 0) {
        got = ::read(descriptor, buffer.data(), buffer.size());
    }
    ::close(descriptor);
    if (got <= 0) {
        return std::nullopt;
    }
    const std::string_view text(buffer.data(), static_cast<std::size_t>(got));
    const std::string_view token = tokenFileHeader(text, kCompanionTokenHeader);
    const std::string_view pidText = tokenFileHeader(text, kPidHeader);
    CompanionToken result;
    const auto [end, error] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), result.pid);
    // The number must reach the end of its text: "12x" parses as 12 but stops early and is
    // refused. A missing pid header leaves empty text, which from_chars reports as an error.
    if (!isLowerHex(token, kTokenBytes * 2) || error != std::errc() || end != pidText.data() + pidText.size() ||
        result.pid <= 0) {
        return std::nullopt;
    }
    result.token = std::string(token);
    return ReadToken{FileIdentity(status), std::move(result)};
}

} // namespace

std::optional<CompanionToken> readCompanionToken(const std::string &path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // Read before each request to a companion: a file that is still the one read last time is
    // known by one look at it, not five system calls.
    thread_local std::map<std::string, ReadToken, std::less<>> known;
    // The cache belongs to the thread, so it needs no lock. lstat does not follow links, so a link
    // put in the file's place shows up as a different file.
    if (const auto found = known.find(path); found != known.end()) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) == 0 && FileIdentity(status) == found->second.identity) {
            return found->second.token;
        }
        // Dropped before the file is read again, so a file that is gone or no longer passes the
        // checks leaves no old token behind.
        known.erase(found);
    }
    std::optional<ReadToken> read = readTokenFile(path);
    if (!read) {
        return std::nullopt;
    }
    CompanionToken token = read->token;
    known.insert_or_assign(path, std::move(*read));
    return token;
}

std::string writeCompanionToken(const std::string &path) {
    std::string token = randomHex(kTokenBytes);
    const std::string text = std::string(kCompanionTokenHeader) + ": " + token + "\n" + std::string(kPidHeader) +
                             ": " + std::to_string(::getpid()) + "\n";
    // The temporary file sits in the target's folder because rename can only replace a file within
    // one file system; a reader then finds the old file or the complete new one. mkstemp fills in
    // the X characters in place.
    std::string temporary = path + ".new-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data()); // 0600
    if (descriptor < 0) {
        throw CompanionSecretError(tokenFileFailure("cannot write the token file " + path, errno));
    }
    bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // fsync stands first in the condition so that it runs even after a short write. It comes
    // before the rename, so the content is flushed before the file takes its final name.
    written = ::fsync(descriptor) == 0 && written;
    // Saved at once, because close may overwrite errno.
    int error = errno;
    ::close(descriptor);
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return token;
    }
    // With the content written, it was the rename that failed and errno is its own; otherwise the
    // saved value stands. Either way it is taken before unlink can change it.
    error = written ? errno : error;
    ::unlink(temporary.c_str());
    throw CompanionSecretError(tokenFileFailure("cannot write the token file " + path, error));
}

void removeCompanionToken(const std::string &path, const std::string &token) {
    // A file that readCompanionToken refuses, for its owner, mode or content, is left in place
    // too.
    const auto held = readCompanionToken(path);
    if (held && held->token == token) {
        ::unlink(path.c_str());
    }
}

std::string newCompanionNonce() { return randomHex(kNonceBytes); }

std::string companionAnswerProof(std::string_view secret, std::string_view nonce, int status, std::string_view body) {
    std::array<unsigned char, crypto_auth_hmacsha512256_KEYBYTES> key{};
    if (!isLowerHex(nonce, kNonceBytes * 2) || !secretKey(secret, key)) {
        return {};
    }
    const std::string statusText = std::to_string(status);
    crypto_auth_hmacsha512256_state state;
    ::crypto_auth_hmacsha512256_init(&state, key.data(), key.size());
    // The extra byte after each part marks where it ends, so moving characters from one part to
    // the next changes the MAC.
    const auto add = [&state](std::string_view part) {
        ::crypto_auth_hmacsha512256_update(&state, reinterpret_cast<const unsigned char *>(part.data()), part.size());
        ::crypto_auth_hmacsha512256_update(&state, reinterpret_cast<const unsigned char *>(""), 1);
    };
    // Whoever checks a proof must feed the same parts in this order. The body itself goes in last
    // and needs no end mark, since nothing follows it.
    add(kProofContext);
    add(nonce);
    add(statusText);
    ::crypto_auth_hmacsha512256_update(&state, reinterpret_cast<const unsigned char *>(body.data()), body.size());
    std::array<unsigned char, crypto_auth_hmacsha512256_BYTES> mac{};
    ::crypto_auth_hmacsha512256_final(&state, mac.data());
    ::sodium_memzero(key.data(), key.size());
    ::sodium_memzero(&state, sizeof state);
    // The key and the MAC state are wiped by now; only the MAC leaves, its 32 bytes as 64 hex
    // digits.
    return hexText(mac.data(), mac.size());
}

// Uses the same key as the proofs but a context text of its own, so an id and a proof are never
// computed over the same input.
std::string companionSecretId(std::string_view secret) {
    std::array<unsigned char, crypto_auth_hmacsha512256_KEYBYTES> key{};
    if (!secretKey(secret, key)) {
        return {};
    }
    std::array<unsigned char, crypto_auth_hmacsha512256_BYTES> mac{};
    ::crypto_auth_hmacsha512256(mac.data(), reinterpret_cast<const unsigned char *>(kSecretIdContext.data()),
                                kSecretIdContext.size(), key.data());
    ::sodium_memzero(key.data(), key.size());
    // Only the first 16 of the MAC's 32 bytes are kept, giving an id of 32 hex digits.
    return hexText(mac.data(), kSecretIdBytes);
}

bool sameCompanionText(std::string_view given, std::string_view expected) {
    // An empty `expected` never matches, so a proof or id that could not be computed is not equal
    // to an empty header. The sizes must agree before sodium_memcmp, which reads that many bytes
    // from both texts.
    return !expected.empty() && given.size() == expected.size() &&
           ::sodium_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

} // namespace kavrin
