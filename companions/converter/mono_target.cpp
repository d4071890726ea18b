#include "mono_target.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kavrin::converter {
namespace {

[[noreturn]] void throwErrno(const std::string &what) { throw std::system_error(errno, std::generic_category(), what); }

fs::path homeFolder() {
    if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd *entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    throw std::runtime_error("no home folder to put the mono file in");
}

// Moves `from` to `to` unless `to` exists, atomically where the file system allows it.
void renameWithoutReplacing(const fs::path &from, const fs::path &to) {
#if defined(__APPLE__)
    if (renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) {
        return;
    }
#elif defined(RENAME_NOREPLACE)
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
#else
    errno = EINVAL;
#endif
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        throwErrno("cannot rename the mono file into place");
    }
    // A file system without an exclusive rename: a hard link fails as well when the name is taken.
    if (link(from.c_str(), to.c_str()) != 0) {
        throwErrno("cannot rename the mono file into place");
    }
    unlink(from.c_str());
}

} // namespace

fs::path monoBaseFolder() {
    if (const char *chosen = std::getenv("KAVRIN_MONO_DIR"); chosen != nullptr && *chosen != '\0') {
        return fs::absolute(chosen);
    }
#if defined(__APPLE__)
    return homeFolder() / "Library/Application Support/Kavrin/Stereo to Mono";
#else
    // A relative XDG_DATA_HOME is invalid by its specification and ignored.
    const char *data = std::getenv("XDG_DATA_HOME");
    const fs::path dataHome = data != nullptr && data[0] == '/' ? fs::path(data) : homeFolder() / ".local/share";
    return dataHome / "Kavrin/Stereo to Mono";
#endif
}

fs::path monoFileName(const fs::path &source, bool keepsFormat) {
    fs::path name = source.filename();
    if (!keepsFormat) {
        name.replace_extension(".wav");
    }
    return name;
}

std::string fileUrl(const fs::path &path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path.string()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || byte == '/';
        if (unreserved) {
            url += c;
        } else {
            url += '%';
            url += hex[byte >> 4];
            url += hex[byte & 0x0F];
        }
    }
    return url;
}

MonoTarget::MonoTarget(const fs::path &base, fs::path finalName) {
    fs::create_directories(base);
    // mkdtemp makes a folder no other run shares, so the final name is free unless someone else
    // writes into it while we do; the rename still never replaces a file.
    std::string pattern = (fs::absolute(base) / "kv-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throwErrno("cannot make a folder in " + base.string());
    }
    folder_ = fs::canonical(buffer.data());
    final_ = folder_ / finalName;
    // A fixed name: the folder is ours alone, and the source's name may already be as long as a
    // name can be.
    temporary_ = folder_ / ".partial";
}

MonoTarget::~MonoTarget() {
    std::error_code ignored;
    if (!committed_) {
        fs::remove(temporary_, ignored);
        fs::remove(folder_, ignored);
    }
}

int MonoTarget::openTemporary() {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
    const int descriptor = open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        throwErrno("cannot create " + temporary_.string());
    }
    return descriptor;
}

fs::path MonoTarget::commit() {
    renameWithoutReplacing(temporary_, final_);
    committed_ = true;
    return final_;
}

} // namespace kavrin::converter
