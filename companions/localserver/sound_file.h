#pragma once

#include "request_guard.h"

#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kavrin::localserver {

// Asked between reads: true ends a decode with DecodeStopped (its time is up, or its client left).
using StopTest = std::function<bool()>;
inline bool neverStop() { return false; }
struct DecodeStopped {};

// A file the server won't decode, with the status and message to answer.
struct AudioRefused {
    int status;
    std::string error;
};

// More channels than any DAW records; a file claiming more is refused before it is read.
constexpr int kMaxChannels = 64;
// Samples per read, whatever the channel count: a read costs the same memory for any file.
constexpr std::size_t kReadSamples = 65536;

// An open libsndfile handle on an opened file, closed on scope exit. The file outlives it.
// libsndfile reads through positioned reads on the file's descriptor and never owns it: given the
// descriptor itself, it closes it when it refuses the file, and the file's own close would then
// land on whatever took the number meanwhile (another client's socket or audio file).
class SoundFile {
public:
    explicit SoundFile(const OpenFile &file);
    ~SoundFile();
    SoundFile(const SoundFile &) = delete;
    SoundFile &operator=(const SoundFile &) = delete;

    bool isOpen() const { return handle_ != nullptr && info_.channels > 0 && info_.samplerate > 0; }
    SNDFILE *handle() const { return handle_; }
    const SF_INFO &info() const { return info_; }

    // Whether the file holds less audio data than its header announces (an interrupted copy):
    // libsndfile then shortens the frame count and notes the mismatch in its log.
    bool isTruncated() const;

    // Whether the header gives the length; libsndfile says SF_COUNT_MAX when it can't tell. A lossy
    // stream's count is the decoder's guess (from the first frame's bit rate, or counting a tag as
    // audio), so such a file is read to where its audio really ends.
    bool knowsLength() const { return info_.frames >= 0 && info_.frames != SF_COUNT_MAX && !isLossy(); }

    // MP3, Vorbis and Opus: what they hold is known only once decoded.
    bool isLossy() const;

    // Frames per read, so that a read holds at most kReadSamples samples.
    sf_count_t framesPerRead() const { return std::max<sf_count_t>(1, static_cast<sf_count_t>(kReadSamples) / info_.channels); }

    // Throws AudioRefused (422) for a file of more than kMaxChannels channels.
    void checkChannels() const;

    // Reads from the start to the announced end (to the real end when the length is unknown), one
    // bounded buffer at a time, asking `stop` before each read. `each` gets the interleaved samples
    // and their frame count and answers false to end early. Gives the frames read, or nothing when
    // the data ends before the announced length.
    std::optional<sf_count_t> readBlocks(const StopTest &stop,
                                         const std::function<bool(const float *, sf_count_t)> &each) const;

    // Where libsndfile reads next in the file; its own, so several SoundFiles may share a file.
    // libsndfile reads a few kilobytes at a time: they are served from `ahead`, filled 64 KiB a
    // read, as a system call each would cost more than the decode of what they hold. A larger read
    // costs more: copying a quarter megabyte out of the page cache took four times as long per byte.
    struct Position {
        int descriptor;
        sf_count_t length;
        sf_count_t offset = 0;
        char *ahead = nullptr;
        std::size_t aheadCapacity = 0;
        sf_count_t aheadStart = 0;
        std::size_t aheadBytes = 0;
    };

private:
    // The read-ahead memory: the thread's own, kept from one decode to the next, or this file's
    // when another SoundFile on the thread holds that.
    struct AheadMemory;
    std::unique_ptr<char[]> ownAhead_;
    bool usesThreadAhead_ = false;
    Position position_;
    SNDFILE *handle_ = nullptr;
    SF_INFO info_{};
};

} // namespace kavrin::localserver
