#include "update_installer.h"

#include "base/paths/companion_folders.h"
#include "base/utils/name_utils.h"
#include "kavrin/build_settings.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace kavrin::manager {

namespace fs = std::filesystem;

namespace {

constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kFailed = 500;

// The one bundle an update may put into the applications folder.
constexpr const char *kProductBundle = "Kavrin.app";
// Where the installer notes the version it installed last, beside the version folders (hidden, so
// it never passes for one).
constexpr const char *kInstalledRecord = ".installed-version";
// A manifest holds two short texts; anything larger is not one.
constexpr off_t kManifestLimit = 64 * 1024;
constexpr off_t kRecordLimit = 256;

// A staged version is dotted numbers, as the app's own version is: only those order exactly, and
// whatever else lies in update/ is neither installed nor removed.
bool isVersion(const std::string &name) {
    constexpr size_t kMaxPiece = 9; // keeps each piece within what the comparison reads exactly
    size_t piece = 0;
    for (const char c : name) {
        if (c == '.') {
            if (piece == 0) {
                return false;
            }
            piece = 0;
        } else if (c >= '0' && c <= '9' && piece < kMaxPiece) {
            ++piece;
        } else {
            return false;
        }
    }
    return piece > 0 && isVersionFolderName(QString::fromStdString(name));
}

bool isNewer(const std::string &version, const std::string &than) {
    return isRemoteVersionNewer(QString::fromStdString(than), QString::fromStdString(version));
}

bool isBundleName(const std::string &name) {
    return name.size() > 4 && name.ends_with(".app") && name.front() != '.' &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

[[noreturn]] void incomplete(const std::string &version, const std::string &what) {
    throw InstallError(kConflict, "The staged update " + version + " is incomplete: " + what);
}

// Whether every step from `folder` down to `folder / relative` exists and none is a link: a link
// anywhere on the way would have the installer take something from elsewhere.
bool isLinkFree(const fs::path &folder, const fs::path &relative) {
    fs::path path = folder;
    for (const auto &part : relative) {
        path /= part;
        std::error_code error;
        const auto status = fs::symlink_status(path, error);
        if (error || !fs::exists(status) || fs::is_symlink(status)) {
            return false;
        }
    }
    return true;
}

// A program the installer is about to put in place must be a plain executable file reached
// without links.
bool isExecutableFile(const fs::path &folder, const fs::path &relative) {
    std::error_code error;
    const auto status = fs::symlink_status(folder / relative, error);
    return isLinkFree(folder, relative) && !error && fs::is_regular_file(status) &&
           (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

bool isLinkFreeDirectory(const fs::path &folder, const fs::path &relative) {
    std::error_code error;
    return isLinkFree(folder, relative) && fs::is_directory(fs::symlink_status(folder / relative, error));
}

// A small file of the installer's, read without following a link and only if it is a plain file
// of at most `limit` bytes, so a FIFO or a device put in its place can neither block an install
// nor fill the memory.
std::optional<std::string> readSmallFile(const fs::path &path, off_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= limit) {
        std::string content(static_cast<size_t>(info.st_size), '\0');
        size_t done = 0;
        while (done < content.size()) {
            const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
            if (got <= 0) {
                break;
            }
            done += static_cast<size_t>(got);
        }
        content.resize(done);
        text = std::move(content);
    }
    ::close(fd);
    return text;
}

// The version this product has installed: the manager ships with the app, so at least its own,
// and whatever an install since has put in place (the running manager stays the older one until
// it is started again).
std::string installedVersion(const fs::path &zeltaDir) {
    std::string installed = KAVRIN_VERSION;
    if (auto recorded = readSmallFile(zeltaDir / kInstalledRecord, kRecordLimit)) {
        if (recorded->ends_with('\n')) {
            recorded->pop_back();
        }
        if (isVersion(*recorded) && isNewer(*recorded, installed)) {
            installed = *recorded;
        }
    }
    return installed;
}

// Written beside and renamed, so a crash never leaves half a version behind.
void recordInstalled(const fs::path &zeltaDir, const std::string &version) {
    const fs::path record = zeltaDir / kInstalledRecord;
    const fs::path temporary = zeltaDir / (std::string(kInstalledRecord) + ".tmp");
    std::error_code error;
    fs::remove(temporary, error);
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << version << '\n';
        if (!out) {
            std::cerr << "could not record the installed version " << version << std::endl;
            return;
        }
    }
    fs::rename(temporary, record, error);
    if (error) {
        std::cerr << "could not record the installed version " << version << ": " << error.message() << std::endl;
    }
}

// The staged version folders newer than `installed`. Those at or below it are removed: installing
// them would go backwards. Links are never followed (one may loop or lead anywhere).
std::vector<std::string> stagedVersionsAbove(const fs::path &stagingDir, const std::string &installed) {
    std::error_code error;
    const auto stagingStatus = fs::symlink_status(stagingDir, error);
    if (fs::is_symlink(stagingStatus)) {
        std::cerr << "Skipping update/: it is a link" << std::endl;
        return {};
    }
    if (!fs::is_directory(stagingStatus)) {
        return {};
    }
    std::vector<std::string> newer;
    fs::directory_iterator it(stagingDir, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code statusError;
        const auto status = fs::symlink_status(it->path(), statusError);
        if (statusError || !isVersion(name)) {
            continue;
        }
        if (fs::is_symlink(status)) {
            std::cerr << "Skipping update/" << name << ": it is a link" << std::endl;
            continue;
        }
        if (!fs::is_directory(status)) {
            continue;
        }
        if (isNewer(name, installed)) {
            newer.push_back(name);
            continue;
        }
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
        std::cerr << "Removed the staged update " << name << ": not newer than the installed " << installed
                  << (removeError ? " (failed: " + removeError.message() + ")" : std::string()) << std::endl;
    }
    if (error) {
        throw InstallError(kFailed, "Could not read the staged updates: " + error.message());
    }
    return newer;
}

fs::path newestStagedVersion(const fs::path &stagingDir, const std::string &installed) {
    std::optional<std::string> newest;
    for (const std::string &name : stagedVersionsAbove(stagingDir, installed)) {
        if (!newest || isNewer(name, *newest)) {
            newest = name;
        }
    }
    if (!newest) {
        throw InstallError(kNotFound, "No staged update to install");
    }
    return stagingDir / *newest;
}

struct StagedUpdate {
    std::string version;
    fs::path folder;
    fs::path companions;
    fs::path app;
    std::string appName;
};

StagedUpdate checkStaged(const fs::path &folder) {
    StagedUpdate staged;
    staged.version = folder.filename().string();
    staged.folder = folder;
    if (!isLinkFree(folder, "staged.json")) {
        incomplete(staged.version, "staged.json is missing");
    }
    const std::optional<std::string> manifestText = readSmallFile(folder / "staged.json", kManifestLimit);
    if (!manifestText) {
        incomplete(staged.version, "staged.json is not a file");
    }
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(*manifestText);
    } catch (const nlohmann::json::exception &) {
        incomplete(staged.version, "staged.json is not valid JSON");
    }
    if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string() ||
        manifest["version"].get<std::string>() != staged.version) {
        incomplete(staged.version, "staged.json names another version");
    }
    if (!manifest.contains("app") || !manifest["app"].is_string() ||
        !isBundleName(manifest["app"].get<std::string>())) {
        incomplete(staged.version, "staged.json names no app bundle");
    }
    // Only the product's own bundle: any other name would replace another program.
    if (manifest["app"].get<std::string>() != kProductBundle) {
        incomplete(staged.version, std::string("staged.json names another app than ") + kProductBundle);
    }
    staged.appName = manifest["app"].get<std::string>();
    staged.companions = folder / "companions";
    staged.app = folder / staged.appName;

    if (!isLinkFreeDirectory(folder, "companions")) {
        incomplete(staged.version, "companions is missing");
    }
    // Where the updater comes to record a digest per staged file, this is where they are checked.
    const std::vector<fs::path> programs{
        "companions/main",
        fs::path("companions") / bundleExecutable("ZeltaManager.app"),
    };
    for (const auto &program : programs) {
        if (!isExecutableFile(folder, program)) {
            incomplete(staged.version, program.string() + " is missing or not an executable file");
        }
    }
    if (!isLinkFreeDirectory(folder, staged.appName)) {
        incomplete(staged.version, staged.appName + " is missing");
    }
    return staged;
}

fs::path besideWithPrefix(const fs::path &target, const std::string &suffix) {
    return target.parent_path() / ("." + target.filename().string() + suffix);
}

bool isThere(const fs::path &path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

fs::path asideOf(const fs::path &target) { return besideWithPrefix(target, ".previous"); }

// A swap that stopped between its steps: with its target in place only the removal of what it
// replaced was left; without, what it replaced goes back.
void settleSwap(const fs::path &target) {
    const fs::path aside = asideOf(target);
    if (!isThere(aside)) {
        return;
    }
    if (isThere(target)) {
        fs::remove_all(aside);
    } else {
        fs::rename(aside, target);
    }
}

// Puts `incoming` at `target`. What stood there waits aside until commit() or goes back on
// rollback(); a crash between the two renames leaves it aside, where the next install finds it.
// Below this a failed copy is taken as one the volume had no room for.
constexpr std::uintmax_t kLowSpaceBytes = 64u << 20;

bool isOutOfSpace(const std::error_code &code) {
    return code == std::errc::no_space_on_device || code == std::error_condition(EDQUOT, std::generic_category());
}

// 507: the server could not store what the install needs.
int failureStatus(const fs::filesystem_error &error) { return isOutOfSpace(error.code()) ? 507 : kFailed; }

class Swap {
public:
    Swap(fs::path incoming, fs::path target)
        : incoming_(std::move(incoming)), target_(std::move(target)), aside_(asideOf(target_)) {}

    void run() {
        settleSwap(target_);
        if (isThere(target_)) {
            fs::rename(target_, aside_);
            hadPrevious_ = true;
        }
        try {
            fs::rename(incoming_, target_);
        } catch (...) {
            restorePrevious();
            throw;
        }
        done_ = true;
    }

    // Moves the new content back where it came from and the previous one back in place.
    void rollback() noexcept {
        std::error_code error;
        if (done_) {
            fs::rename(target_, incoming_, error);
            done_ = false;
        }
        restorePrevious();
    }

    void commit() noexcept {
        std::error_code error;
        if (hadPrevious_) {
            fs::remove_all(aside_, error);
        }
    }

private:
    void restorePrevious() noexcept {
        std::error_code error;
        if (hadPrevious_) {
            fs::rename(aside_, target_, error);
            hadPrevious_ = false;
        }
    }

    fs::path incoming_;
    fs::path target_;
    fs::path aside_;
    bool hadPrevious_ = false;
    bool done_ = false;
};

std::string failureText(const std::string &what, const fs::filesystem_error &error) {
    if (isOutOfSpace(error.code())) {
        return what + ": Not enough disk space";
    }
    return what + ": " + error.code().message();
}

// Brings the staged bundle next to its destination so that the final step is one rename. A rename
// does that when both lie on one volume; otherwise the bundle is copied, links kept as links.
// Returns whether it was copied (the staged original then stays where it was).
bool bringBeside(const fs::path &staged, const fs::path &incoming) {
    fs::remove_all(incoming);
    std::error_code error;
    fs::rename(staged, incoming, error);
    if (!error) {
        return false;
    }
    if (error != std::errc::cross_device_link) {
        throw fs::filesystem_error("rename", staged, incoming, error);
    }
    try {
        fs::copy(staged, incoming, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    } catch (const fs::filesystem_error &failure) {
        fs::remove_all(incoming, error);
        // A copy cut short by a full volume is reported as an input/output error.
        std::error_code spaceError;
        const auto space = fs::space(incoming.parent_path(), spaceError);
        if (failure.code() == std::errc::io_error && !spaceError && space.available < kLowSpaceBytes) {
            throw fs::filesystem_error("copy", staged, incoming, std::make_error_code(std::errc::no_space_on_device));
        }
        throw;
    } catch (...) {
        fs::remove_all(incoming, error);
        throw;
    }
    return true;
}

// The staged version folders that hold a manifest, newest first. Nothing is removed or followed.
std::vector<std::string> manifestedVersions(const fs::path &stagingDir) {
    std::vector<std::string> versions;
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(stagingDir, error))) {
        return versions;
    }
    for (fs::directory_iterator it(stagingDir, error); !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (isVersion(name) && isLinkFreeDirectory(stagingDir, name) && isLinkFree(stagingDir / name, "staged.json")) {
            versions.push_back(name);
        }
    }
    std::sort(versions.begin(), versions.end(), [](const std::string &a, const std::string &b) { return isNewer(a, b); });
    return versions;
}

// Finishes or undoes an install that was ended between its renames. A new app bundle that never
// reached its place goes back to the staged version it came from, with that version's companions,
// and the app it was to replace goes back in place; a version whose renames all happened only
// lacked its clean-up. Afterwards each staged version is whole again or gone. Returns the version
// whose install it finished, if any.
std::optional<std::string> settleInterruptedInstall(const InstallLocations &locations) {
    std::optional<std::string> finished;
    const fs::path stagingDir = locations.zeltaDir / "update";
    const fs::path appTarget = locations.applicationsDir / kProductBundle;
    const fs::path incoming = besideWithPrefix(appTarget, ".incoming");
    const std::vector<std::string> versions = manifestedVersions(stagingDir);
    if (isThere(incoming)) {
        if (!isThere(appTarget) && isThere(asideOf(appTarget))) {
            fs::rename(asideOf(appTarget), appTarget);
        }
        const auto from = std::find_if(versions.begin(), versions.end(), [&](const std::string &version) {
            return !isThere(stagingDir / version / kProductBundle);
        });
        std::error_code error;
        if (from != versions.end() && fs::is_directory(fs::symlink_status(incoming, error))) {
            fs::rename(incoming, stagingDir / *from / kProductBundle);
        } else {
            fs::remove_all(incoming); // a copy: the staged original stayed where it was
        }
    }
    settleSwap(appTarget);
    for (const std::string &version : versions) {
        const fs::path staged = stagingDir / version;
        const fs::path installed = locations.zeltaDir / version;
        if (isThere(staged / "companions") || !isThere(installed)) {
            continue;
        }
        if (isThere(staged / kProductBundle)) {
            fs::rename(installed, staged / "companions");
            settleSwap(installed);
            std::cerr << "Put back the interrupted install of " << version << std::endl;
        } else {
            settleSwap(installed);
            if (isNewer(version, installedVersion(locations.zeltaDir))) {
                recordInstalled(locations.zeltaDir, version);
            }
            fs::remove_all(staged);
            finished = version;
            std::cerr << "Finished the interrupted install of " << version << std::endl;
        }
    }
    // A companions swap that stopped before its app's turn.
    std::vector<std::string> asideVersions;
    std::error_code error;
    for (fs::directory_iterator it(locations.zeltaDir, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        constexpr std::string_view kAside = ".previous";
        if (name.size() > kAside.size() + 1 && name.front() == '.' && name.ends_with(kAside)) {
            asideVersions.push_back(name.substr(1, name.size() - 1 - kAside.size()));
        }
    }
    for (const std::string &version : asideVersions) {
        if (isVersion(version)) {
            settleSwap(locations.zeltaDir / version);
        }
    }
    return finished;
}

std::optional<std::string> settleOrFail(const InstallLocations &locations) {
    try {
        return settleInterruptedInstall(locations);
    } catch (const fs::filesystem_error &error) {
        throw InstallError(kFailed, failureText("Could not settle an interrupted install", error));
    }
}

std::mutex installMutex;

} // namespace

void recoverInterruptedInstall(const InstallLocations &locations) {
    const std::lock_guard lock(installMutex);
    settleOrFail(locations);
}

fs::path bundleExecutable(const fs::path &bundle) {
    return bundle / "Contents" / "MacOS" / bundle.stem();
}

std::string installStagedUpdate(const InstallLocations &locations, const std::function<void()> &whileHeld) {
    // A second call meanwhile is answered at once rather than holding one of the few workers the
    // other routes need until the first ends.
    const std::unique_lock lock(installMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        throw InstallError(kConflict, "an update is being installed");
    }
    if (whileHeld) {
        whileHeld();
    }
    // Before the staged folder is judged: an interrupted install leaves it without what it moved.
    const std::optional<std::string> finished = settleOrFail(locations);
    const fs::path stagingDir = locations.zeltaDir / "update";
    fs::path newest;
    try {
        newest = newestStagedVersion(stagingDir, installedVersion(locations.zeltaDir));
    } catch (const InstallError &error) {
        // The interrupted install was this one: it is done now.
        if (finished && error.status == kNotFound) {
            return *finished;
        }
        throw;
    }
    const StagedUpdate staged = checkStaged(newest);

    Swap companions(staged.companions, locations.zeltaDir / staged.version);
    try {
        companions.run();
    } catch (const fs::filesystem_error &error) {
        throw InstallError(failureStatus(error), failureText("Could not install the companions of " + staged.version, error));
    }

    const fs::path appTarget = locations.applicationsDir / staged.appName;
    const fs::path incoming = besideWithPrefix(appTarget, ".incoming");
    bool copied = false;
    try {
        copied = bringBeside(staged.app, incoming);
        Swap app(incoming, appTarget);
        try {
            app.run();
        } catch (...) {
            std::error_code ignored;
            if (copied) {
                fs::remove_all(incoming, ignored);
            } else {
                fs::rename(incoming, staged.app, ignored);
            }
            throw;
        }
        app.commit();
    } catch (const fs::filesystem_error &error) {
        companions.rollback();
        throw InstallError(failureStatus(error), failureText("Could not install " + staged.appName + " into " +
                                                    locations.applicationsDir.string(),
                                                error));
    }
    companions.commit();
    recordInstalled(locations.zeltaDir, staged.version);

    std::error_code ignored;
    fs::remove_all(staged.folder, ignored);
    try {
        stagedVersionsAbove(stagingDir, staged.version);
    } catch (const InstallError &error) {
        // Installed all the same; the next call clears what is left.
        std::cerr << error.what() << std::endl;
    }
    return staged.version;
}

} // namespace kavrin::manager
