#include "update_installer.h"

#include "core/utils/name_utils.h"
#include "platform/companion_folders.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

namespace kavrin::manager {

namespace fs = std::filesystem;

namespace {

constexpr int kNotFound = 404;
constexpr int kConflict = 409;
constexpr int kFailed = 500;

bool isBundleName(const std::string &name) {
    return name.size() > 4 && name.ends_with(".app") && name.front() != '.' &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

[[noreturn]] void incomplete(const std::string &version, const std::string &what) {
    throw InstallError(kConflict, "The staged update " + version + " is incomplete: " + what);
}

// A program the installer is about to put in place must be a plain executable file, not a link
// that points elsewhere.
bool isExecutableFile(const fs::path &path) {
    std::error_code error;
    const auto status = fs::symlink_status(path, error);
    return !error && fs::is_regular_file(status) &&
           (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
}

fs::path newestStagedVersion(const fs::path &stagingDir) {
    std::error_code error;
    if (!fs::is_directory(stagingDir, error)) {
        throw InstallError(kNotFound, "No staged update to install");
    }
    std::optional<std::string> newest;
    for (const auto &entry : fs::directory_iterator(stagingDir, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() || entry.is_symlink() || !isVersionFolderName(QString::fromStdString(name))) {
            continue;
        }
        if (!newest || isRemoteVersionNewer(QString::fromStdString(*newest), QString::fromStdString(name))) {
            newest = name;
        }
    }
    if (error) {
        throw InstallError(kFailed, "Could not read " + stagingDir.string() + ": " + error.message());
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
    std::ifstream manifestFile(folder / "staged.json");
    if (!manifestFile) {
        incomplete(staged.version, "staged.json is missing");
    }
    nlohmann::json manifest;
    try {
        manifest = nlohmann::json::parse(manifestFile);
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
    staged.appName = manifest["app"].get<std::string>();
    staged.companions = folder / "companions";
    staged.app = folder / staged.appName;

    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(staged.companions, error))) {
        incomplete(staged.version, "companions is missing");
    }
    // Where the updater comes to record a digest per staged file, this is where they are checked.
    const std::vector<std::pair<fs::path, std::string>> programs{
        {staged.companions / "main", "companions/main"},
        {bundleExecutable(staged.companions / "ZeltaManager.app"),
         "companions/ZeltaManager.app/Contents/MacOS/ZeltaManager"},
    };
    for (const auto &[path, name] : programs) {
        if (!isExecutableFile(path)) {
            incomplete(staged.version, name + " is missing or not an executable file");
        }
    }
    if (!fs::is_directory(fs::symlink_status(staged.app, error))) {
        incomplete(staged.version, staged.appName + " is missing");
    }
    return staged;
}

fs::path besideWithPrefix(const fs::path &target, const std::string &suffix) {
    return target.parent_path() / ("." + target.filename().string() + suffix);
}

// Puts `incoming` at `target`. What stood there waits aside until commit() or goes back on
// rollback(); a crash between the two renames leaves it aside, where the next install finds it.
class Swap {
public:
    Swap(fs::path incoming, fs::path target)
        : incoming_(std::move(incoming)), target_(std::move(target)),
          aside_(besideWithPrefix(target_, ".previous")) {}

    void run() {
        std::error_code error;
        if (fs::exists(fs::symlink_status(aside_, error))) {
            if (fs::exists(fs::symlink_status(target_, error))) {
                fs::remove_all(aside_);
            } else {
                fs::rename(aside_, target_);
            }
        }
        if (fs::exists(fs::symlink_status(target_, error))) {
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
    } catch (...) {
        fs::remove_all(incoming, error);
        throw;
    }
    return true;
}

std::mutex installMutex;

} // namespace

fs::path bundleExecutable(const fs::path &bundle) {
    return bundle / "Contents" / "MacOS" / bundle.stem();
}

std::string installStagedUpdate(const InstallLocations &locations) {
    const std::lock_guard lock(installMutex);
    const StagedUpdate staged = checkStaged(newestStagedVersion(locations.zeltaDir / "update"));

    Swap companions(staged.companions, locations.zeltaDir / staged.version);
    try {
        companions.run();
    } catch (const fs::filesystem_error &error) {
        throw InstallError(kFailed, failureText("Could not install the companions of " + staged.version, error));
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
        throw InstallError(kFailed, failureText("Could not install " + staged.appName + " into " +
                                                    locations.applicationsDir.string(),
                                                error));
    }
    companions.commit();

    std::error_code ignored;
    fs::remove_all(staged.folder, ignored);
    return staged.version;
}

} // namespace kavrin::manager
