#include "mono_target.h"

#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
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

namespace {

// The paths a stop signal removes, kept where a signal handler can read them: written only while
// `armed` is clear.
char partialPath[PATH_MAX];
char partialFolder[PATH_MAX];
volatile std::sig_atomic_t armed = 0;

void arm(const fs::path &temporary, const fs::path &folder) {
    armed = 0;
    const std::string file = temporary.string();
    const std::string dir = folder.string();
    if (file.size() >= sizeof(partialPath) || dir.size() >= sizeof(partialFolder)) {
        return;
    }
    std::memcpy(partialPath, file.c_str(), file.size() + 1);
    std::memcpy(partialFolder, dir.c_str(), dir.size() + 1);
    armed = 1;
}

extern "C" void removePartialAndStop(int signalNumber) {
    if (armed != 0) {
        ::unlink(partialPath);
        ::rmdir(partialFolder);
    }
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

constexpr const char *kTemporaryName = ".partial";

} // namespace

void removePartialOnStopSignals() {
    struct sigaction action {};
    action.sa_handler = removePartialAndStop;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void removeStalePartials(const fs::path &base, std::chrono::hours age) {
    std::error_code error;
    const auto oldest = fs::file_time_type::clock::now() - age;
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const fs::path folder = it->path();
        if (folder.filename().string().rfind("kv-", 0) != 0 || !it->is_directory(error) || it->is_symlink(error)) {
            continue;
        }
        const fs::path partial = folder / kTemporaryName;
        std::error_code fileError;
        const auto written = fs::last_write_time(partial, fileError);
        if (fileError || written > oldest || !fs::is_regular_file(fs::symlink_status(partial, fileError))) {
            continue;
        }
        fs::remove(partial, fileError);
        fs::remove(folder, fileError); // only when nothing else is in it
    }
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
    temporary_ = folder_ / kTemporaryName;
    arm(temporary_, folder_);
}

MonoTarget::~MonoTarget() {
    armed = 0;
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
    armed = 0;
    renameWithoutReplacing(temporary_, final_);
    committed_ = true;
    return final_;
}

} // namespace kavrin::converter
