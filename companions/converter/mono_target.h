#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace kavrin::converter {

// Where mono files go: $KAVRIN_MONO_DIR when set, else the user's durable data folder ("Stereo to
// Mono" under the platform's application data). Always absolute.
std::filesystem::path monoBaseFolder();

// The name of the mono file of `source`: the source's own name, or its base name with ".wav" when
// the mono file is a float WAV instead of the source's format.
std::filesystem::path monoFileName(const std::filesystem::path &source, bool keepsFormat);

// "file://" and the absolute path, every byte percent-encoded but the unreserved characters and "/".
std::string fileUrl(const std::filesystem::path &path);

// SIGTERM and SIGINT remove the mono file on its way (its temporary file and folder) before kv
// ends with the signal. Call first in main.
void removePartialOnStopSignals();

// Removes what runs that were killed outright left under the base folder: temporary files older
// than `age`, and their folders once empty. A run still writing keeps its file fresh.
void removeStalePartials(const std::filesystem::path &base, std::chrono::hours age = std::chrono::hours(24));

// One mono file on its way: a new folder of its own under the base folder, the file written there
// under a temporary name, then renamed to its final name. Unless commit() succeeded, the
// destructor removes the temporary file and the folder, whatever happened in between.
class MonoTarget {
public:
    // Makes the base folder when missing and a new folder in it; throws std::system_error.
    MonoTarget(const std::filesystem::path &base, std::filesystem::path finalName);
    ~MonoTarget();
    MonoTarget(const MonoTarget &) = delete;
    MonoTarget &operator=(const MonoTarget &) = delete;

    // A new empty temporary file, opened for writing only by us (a previous one is removed first);
    // the caller owns the descriptor. Throws std::system_error.
    int openTemporary();

    // Gives the temporary file its final name, never over an existing file, and returns the
    // absolute path. Throws std::system_error.
    std::filesystem::path commit();

private:
    std::filesystem::path folder_;
    std::filesystem::path temporary_;
    std::filesystem::path final_;
    bool committed_ = false;
};

} // namespace kavrin::converter
