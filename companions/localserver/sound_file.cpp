/*
 * Feeds an already opened file to libsndfile through callbacks and hands out its samples as blocks
 * of floats. The callbacks share one Position, which holds the offset and a read-ahead window, so
 * that many small reads cost few system calls. The constructor sets up the window before opening,
 * since libsndfile reads the header during the open. The descriptor stays the OpenFile's, which
 * has to outlive the SoundFile.
 */
#include "sound_file.h"

#include "sound_log.h"

#include <array>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

namespace kavrin::localserver {

namespace {

SoundFile::Position &positionOf(void *data) { return *static_cast<SoundFile::Position *>(data); }

sf_count_t lengthOf(void *data) { return positionOf(data).length; }

// Any whence other than SEEK_CUR and SEEK_END counts from the start. A refused seek leaves the
// offset as it was; one past the end is accepted, and the next read there gets nothing.
sf_count_t seekTo(sf_count_t offset, int whence, void *data) {
    SoundFile::Position &position = positionOf(data);
    const sf_count_t base = whence == SEEK_CUR ? position.offset : whence == SEEK_END ? position.length : 0;
    // Compared by subtraction, because the sum itself could overflow.
    if (offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) {
        return -1;
    }
    if (base + offset < 0) {
        return -1;
    }
    position.offset = base + offset;
    return position.offset;
}

// One positioned read, retried when interrupted: what it got, 0 at the end, -1 on an error.
ssize_t readOnce(int descriptor, char *to, std::size_t bytes, sf_count_t offset) {
    for (;;) {
        const ssize_t got = ::pread(descriptor, to, bytes, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Serves a read from the window, refilling it as needed. With bytes 0 to 65,535 in the window, 100
// bytes asked for at 65,500 take 36 from it, then a refill at 65,536 gives the other 64. An error
// ends the read like the end of the file does, with the count so far.
sf_count_t readAt(void *to, sf_count_t count, void *data) {
    SoundFile::Position &position = positionOf(data);
    auto *bytes = static_cast<char *>(to);
    sf_count_t done = 0;
    while (done < count) {
        const sf_count_t aheadEnd = position.aheadStart + static_cast<sf_count_t>(position.aheadBytes);
        if (position.offset >= position.aheadStart && position.offset < aheadEnd) {
            const sf_count_t take = std::min(count - done, aheadEnd - position.offset);
            std::memcpy(bytes + done, position.ahead + (position.offset - position.aheadStart),
                        static_cast<std::size_t>(take));
            done += take;
            position.offset += take;
            continue;
        }
        const auto wanted = static_cast<std::size_t>(count - done);
        // A read as large as the window goes straight to the caller's memory, saving a copy. The
        // window stays valid, since it keeps its own start.
        if (wanted >= position.aheadCapacity) {
            const ssize_t got = readOnce(position.descriptor, bytes + done, wanted, position.offset);
            if (got <= 0) {
                break;
            }
            done += got;
            position.offset += got;
            continue;
        }
        const ssize_t got = readOnce(position.descriptor, position.ahead, position.aheadCapacity, position.offset);
        if (got <= 0) {
            // A failed read may have left the memory half changed, so the old window no longer
            // counts.
            position.aheadBytes = 0;
            break;
        }
        position.aheadStart = position.offset;
        position.aheadBytes = static_cast<std::size_t>(got);
    }
    return done;
}

sf_count_t refuseWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t tellOf(void *data) { return positionOf(data).offset; }

} // namespace

struct SoundFile::AheadMemory {
    static constexpr std::size_t kBytes = std::size_t{64} << 10;
    // Made once per worker: fresh, it would cost a short file's decode page faults each time.
    std::unique_ptr<char[]> memory{new char[kBytes]};
    // Set while a SoundFile on this thread uses the memory; a second one alive at the same time
    // gets its own, or the two would overwrite each other's bytes.
    bool inUse = false;

    static AheadMemory &ofThisThread() {
        thread_local AheadMemory ahead;
        return ahead;
    }
};

SoundFile::SoundFile(const OpenFile &file) : position_{file.descriptor(), file.size()} {
    AheadMemory &threads = AheadMemory::ofThisThread();
    if (!threads.inUse) {
        threads.inUse = true;
        usesThreadAhead_ = true;
        position_.ahead = threads.memory.get();
    } else {
        ownAhead_.reset(new char[AheadMemory::kBytes]);
        position_.ahead = ownAhead_.get();
    }
    position_.aheadCapacity = AheadMemory::kBytes;
    static SF_VIRTUAL_IO io{lengthOf, seekTo, readAt, refuseWrite, tellOf};
    // libsndfile keeps the address of position_, so the object must not move while the handle is
    // open. A failed open leaves handle_ null and doesn't throw.
    handle_ = sf_open_virtual(&io, SFM_READ, &info_, &position_);
}

SoundFile::~SoundFile() {
    if (handle_ != nullptr) {
        sf_close(handle_);
    }
    if (usesThreadAhead_) {
        // This clears the flag of the running thread, so a SoundFile has to be destroyed on the
        // thread that made it.
        AheadMemory::ofThisThread().inUse = false;
    }
}

bool SoundFile::isTruncated() const {
    if (handle_ == nullptr) {
        return false;
    }
    std::array<char, 8192> log{};
    sf_command(handle_, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    return companions::logShowsShortData(log.data());
}

bool SoundFile::isLossy() const {
    const int subtype = info_.format & SF_FORMAT_SUBMASK;
    return (info_.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG || subtype == SF_FORMAT_VORBIS ||
           subtype == SF_FORMAT_OPUS;
}

void SoundFile::checkChannels() const {
    if (info_.channels > kMaxChannels) {
        throw AudioRefused{422, "the audio file has " + std::to_string(info_.channels) + " channels; at most " +
                                    std::to_string(kMaxChannels) + " are read"};
    }
}

// Returns the frames read, or nothing when a file of known length ends early. If each returns
// false, reading ends and the block it was just given still counts. The samples last only for that
// call, and each must not start another readBlocks on this thread, which would reuse the buffer.
std::optional<sf_count_t> SoundFile::readBlocks(const StopTest &stop,
                                                const std::function<bool(const float *, sf_count_t)> &each) const {
    const bool known = knowsLength();
    const sf_count_t perRead = framesPerRead();
    // One buffer per worker for all its decodes: made afresh, it would cost the decode of a short
    // file its time again in page faults.
    thread_local std::vector<float> buffer;
    buffer.resize(std::max(buffer.size(), static_cast<std::size_t>(perRead) * static_cast<std::size_t>(info_.channels)));
    sf_count_t framesRead = 0;
    while (!known || framesRead < info_.frames) {
        if (stop()) {
            throw DecodeStopped{};
        }
        // With 10,000 frames known and 4,096 per read, the reads ask for 4,096, 4,096 and 1,808.
        const sf_count_t wanted = known ? std::min(perRead, info_.frames - framesRead) : perRead;
        const sf_count_t got = sf_readf_float(handle_, buffer.data(), wanted);
        if (got <= 0) {
            if (known) {
                return std::nullopt;
            }
            break;
        }
        framesRead += got;
        if (!each(buffer.data(), got)) {
            break;
        }
    }
    return framesRead;
}

} // namespace kavrin::localserver
