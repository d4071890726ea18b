/*
 * Keeps a random secret as one header line in a file closed to other users. loadCompanionSecret
 * checks the folder, reads the file, writes a new one when the read gives nothing, and reads
 * again, so what it returns is what the disk holds. readCompanionSecret only reads. Both go
 * through readSecret, whose `why` stays empty for a missing file and gets a reason for an unusable
 * one; that difference decides how writeSecret puts the new file in place.
 */
#include "base/config/companion_secret.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavrin {

namespace {

constexpr std::size_t kSecretBytes = 32;
// Two hex digits a byte, so 32 bytes give 64 digits, the exact length the parser asks for.
constexpr std::size_t kSecretHexLength = kSecretBytes * 2;

// Shared by the writer and the parser, so the two can't drift apart.
std::string secretHeaderPrefix() { return std::string(kCompanionSecretHeader) + ": "; }

std::string systemFailure(const std::string &what, int error) { return what + ": " + std::strerror(error); }

// The mask drops the file type bits: 0100644 becomes "0644".
std::string secretModeText(mode_t mode) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(mode & 07777));
    return text.data();
}

void tellNote(const std::function<void(const std::string &)> &note, const std::string &text) {
    if (note) {
        note(text);
    }
}

// Makes each missing folder of `folder` for the user alone.
void makeSecretFolders(const std::string &folder) {
    // Starts at 1 to skip the root's slash. "/a/b" makes "/a", then finds no more slashes and
    // makes the whole "/a/b" before returning.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // A part that is there already is fine, also when another program made it a moment ago.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            throw CompanionSecretError(systemFailure("cannot make the folder " + part, errno));
        }
        if (slash == std::string::npos) {
            return;
        }
    }
}

// The folder must be the user's own and closed to others; the app's own that is open is closed, a
// named one is left as the user has it: closing it could close the user's home or a shared folder.
void checkSecretFolder(const std::string &folder, SecretFolder whose,
                       const std::function<void(const std::string &)> &note) {
    struct stat status {};
    // lstat doesn't follow a link in the last place, so a link fails the folder test below instead
    // of passing as its target.
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            throw CompanionSecretError(systemFailure("cannot look at the folder " + folder, errno));
        }
        makeSecretFolders(folder);
        // The first look failed and left nothing to test, so the new folder goes through the same
        // checks as an old one.
        if (::lstat(folder.c_str(), &status) != 0) {
            throw CompanionSecretError(systemFailure("cannot look at the folder " + folder, errno));
        }
    }
    if (!S_ISDIR(status.st_mode)) {
        throw CompanionSecretError("the secret's folder " + folder + " is not a folder (a link or a file)");
    }
    if (status.st_uid != ::geteuid()) {
        throw CompanionSecretError("the secret's folder " + folder + " belongs to another user (uid " +
                                   std::to_string(status.st_uid) + "), so the secret can't be kept there");
    }
    // 077 covers all rights of group and others: 0750 leaves 050 and is refused, 0700 leaves 0.
    if ((status.st_mode & 077) != 0 && whose == SecretFolder::named) {
        throw CompanionSecretError("the secret's folder " + folder + " is open to other users (mode " +
                                   secretModeText(status.st_mode) +
                                   "), so the secret can't be kept there; name a secret file in a folder only you "
                                   "can open, or close this one (chmod 700)");
    }
    if ((status.st_mode & 077) != 0) {
        if (::chmod(folder.c_str(), 0700) != 0) {
            throw CompanionSecretError(systemFailure("cannot close the folder " + folder + " to other users", errno));
        }
        // `status` was filled before the chmod, so the note gives the old mode.
        tellNote(note, "the secret's folder " + folder + " was open to other users (mode " + secretModeText(status.st_mode) +
                       "); it is now 0700");
    }
}

std::string newSecretText() {
    // sodium_init gives 1 when it was started before, so only a negative result is a failure.
    if (::sodium_init() < 0) {
        throw CompanionSecretError("the random number source could not be started");
    }
    std::array<unsigned char, kSecretBytes> secret{};
    ::randombytes_buf(secret.data(), secret.size());
    // One more than the 64 digits, for the end mark that sodium_bin2hex writes. Its digits are
    // lower case, the only ones the parser takes.
    std::array<char, kSecretHexLength + 1> hex{};
    ::sodium_bin2hex(hex.data(), hex.size(), secret.data(), secret.size());
    ::sodium_memzero(secret.data(), secret.size());
    std::string text = secretHeaderPrefix() + hex.data() + "\n";
    ::sodium_memzero(hex.data(), hex.size());
    return text;
}

// Writes a new secret beside `path` and puts it in place: over the old file when `replace`, else
// only when no other program has put one there first (whose secret then holds).
void writeSecret(const std::string &path, bool replace) {
    // In the same folder as `path`, because link and rename work only within one file system.
    std::string temporary = path + ".new-XXXXXX";
    const int descriptor = ::mkstemp(temporary.data()); // 0600
    if (descriptor < 0) {
        throw CompanionSecretError(systemFailure("cannot write the secret in " + path, errno));
    }
    const std::string text = newSecretText();
    // A write cut short counts as failed, so half a secret is never put in place.
    bool written = ::write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The call stands left of the && so that it runs in either case. Syncing before the file gets
    // its name keeps a crash from leaving that name on unwritten content.
    written = ::fsync(descriptor) == 0 && written;
    // Taken before close, which may set errno itself.
    const int writeError = errno;
    ::close(descriptor);
    int error = 0;
    // rename takes the place of the old file in one step. link fails with EEXIST when the name is
    // taken, which counts as done: the caller's second read then finds the other program's secret.
    // After a link the temporary name is a second name of the same file, and the unlink removes
    // it.
    if (!written) {
        error = writeError;
    } else if (replace ? ::rename(temporary.c_str(), path.c_str()) != 0
                       : ::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        error = errno;
    }
    ::unlink(temporary.c_str());
    // Thrown only after the unlink, so that a failure doesn't leave the temporary file behind.
    if (error != 0) {
        throw CompanionSecretError(systemFailure("cannot write the secret in " + path, error));
    }
}

// The secret of a file that can keep one, or empty (with the reason in `why`) when it must be made anew.
std::string readSecret(const std::string &path, std::string &why) {
    // O_NOFOLLOW turns a link in the last place into ELOOP, and O_NONBLOCK keeps the open of a
    // pipe from waiting for a writer.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            // `why` stays empty, so the caller links the new file and can't overwrite one that
            // appears meanwhile.
            return {};
        }
        if (errno == ELOOP) {
            why = "the secret file " + path + " was a link";
            return {};
        }
        // Other failures, such as a denied open, don't lead to a new secret over a file that could
        // not be examined.
        throw CompanionSecretError(systemFailure("cannot read the secret file " + path, errno));
    }
    struct stat status {};
    std::string text;
    // Looks at the open file, not at the path, so the checks and the read concern the same file
    // even if the name is given to another.
    if (::fstat(descriptor, &status) != 0) {
        why = systemFailure("cannot look at the secret file " + path, errno);
    } else if (S_ISDIR(status.st_mode)) {
        ::close(descriptor);
        // Thrown instead of put in `why`, since a rename can't put a file over a folder.
        throw CompanionSecretError("the secret file " + path + " is a folder");
    } else if (!S_ISREG(status.st_mode)) {
        why = "the secret file " + path + " was not a regular file";
    } else if (status.st_uid != ::geteuid()) {
        why = "the secret file " + path + " belonged to another user (uid " + std::to_string(status.st_uid) + ")";
    } else if ((status.st_mode & 077) != 0) {
        why = "the secret file " + path + " was open to other users (mode " + secretModeText(status.st_mode) + ")";
    } else {
        // A full line takes 82 bytes: 17 of prefix, 64 digits and the line break. A file too long
        // for the buffer yields 256 bytes and fails the length check.
        std::array<char, 256> buffer{};
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        // A failed read gives -1 and so an empty text, which is then reported as holding no
        // secret.
        text.assign(buffer.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
        ::sodium_memzero(buffer.data(), buffer.size());
        if (companionSecretFromText(text).empty()) {
            why = "the secret file " + path + " held no secret";
        }
    }
    ::close(descriptor);
    std::string secret = why.empty() ? companionSecretFromText(text) : std::string();
    ::sodium_memzero(text.data(), text.size());
    return secret;
}

} // namespace

std::string defaultCompanionSecretFile(const std::string &home) {
    return home + "/Library/Application Support/Zelta/companion-secret";
}

std::string companionSecretFile(const std::string &given, const std::string &named, const std::string &home) {
    if (!given.empty()) {
        return given;
    }
    if (!named.empty()) {
        return named;
    }
    if (home.empty()) {
        throw CompanionSecretError("HOME is not set; name the secret file with --secret-file");
    }
    return defaultCompanionSecretFile(home);
}

SecretFolder companionSecretFolder(const std::string &given, const std::string &named) {
    return given.empty() && named.empty() ? SecretFolder::appsOwn : SecretFolder::named;
}

std::string companionSecretFromText(std::string_view text) {
    const std::string prefix = secretHeaderPrefix();
    // Takes off one line break, "\n" or "\r\n"; a second one makes the length wrong and the text
    // is refused.
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    if (text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    // The size must be exact, so extra spaces, further lines or a shortened secret give an empty
    // result.
    if (!text.starts_with(prefix) || text.size() != prefix.size() + kSecretHexLength) {
        return {};
    }
    const std::string_view hex = text.substr(prefix.size());
    if (hex.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return {};
    }
    return std::string(hex);
}

// Drops both the reason and the error, so a caller can't tell a missing file from a refused one.
std::string readCompanionSecret(const std::string &path) {
    std::string why;
    try {
        return readSecret(path, why);
    } catch (const CompanionSecretError &) {
        return {};
    }
}

std::string loadCompanionSecret(const std::string &path, const std::function<void(const std::string &)> &note,
                                SecretFolder folder) {
    const std::size_t slash = path.rfind('/');
    // The empty test comes first because front() needs a character. A slash at the end would name
    // a folder and leave no file name.
    if (path.empty() || path.front() != '/' || slash == path.size() - 1) {
        throw CompanionSecretError("the secret file must be named by an absolute path, not \"" + path + "\"");
    }
    // For "/name" the part before the slash is empty, so the root is passed instead.
    checkSecretFolder(slash == 0 ? std::string("/") : path.substr(0, slash), folder, note);
    std::string why;
    if (std::string secret = readSecret(path, why); !secret.empty()) {
        return secret;
    }
    // A reason means that something unusable holds the name and must be replaced; no reason means
    // that the name was free.
    const bool replace = !why.empty();
    if (replace) {
        tellNote(note, why + "; a new secret is made");
    }
    writeSecret(path, replace);
    // readSecret returns a secret only while `why` is empty, so the old reason would make this
    // read fail.
    why.clear();
    std::string secret = readSecret(path, why);
    if (secret.empty()) {
        throw CompanionSecretError(why.empty() ? "the secret file " + path + " could not be made" : why);
    }
    return secret;
}

} // namespace kavrin
