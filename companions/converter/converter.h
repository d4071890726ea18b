#pragma once

#include "stereo_kind.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kavrin::converter {

// kv's exit codes.
constexpr int kExitDone = 0;
constexpr int kExitUnreadable = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNotWritten = 3;

// Frames per read: the memory a conversion holds, whatever the file's length.
constexpr sf_count_t kChunkFrames = 65536;

struct Conversion {
    std::optional<StereoKind> kind; // none: the file could not be read
    std::optional<std::filesystem::path> mono;
    std::string error;
    int exitCode = kExitDone;
};

// Reads `source` in chunks until its kind is certain and, for Fake Stereo and the hard-panned
// kinds, writes the side with the signal (left when equal) as a mono file in a new folder under
// the folder `monoBase` gives (asked only for a two-channel file). The mono file is written while
// the file is read, so a convertible file is read once; a Stereo file leaves nothing behind.
Conversion convert(const std::filesystem::path &source, const std::function<std::filesystem::path()> &monoBase);

} // namespace kavrin::converter
