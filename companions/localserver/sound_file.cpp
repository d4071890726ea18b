#include "sound_file.h"

#include "sound_log.h"

#include <array>
#include <cerrno>
#include <limits>
#include <unistd.h>
#include <vector>

namespace kavrin::localserver {

namespace {

SoundFile::Position &positionOf(void *data) { return *static_cast<SoundFile::Position *>(data); }

sf_count_t lengthOf(void *data) { return positionOf(data).length; }

sf_count_t seekTo(sf_count_t offset, int whence, void *data) {
    SoundFile::Position &position = positionOf(data);
    const sf_count_t base = whence == SEEK_CUR ? position.offset : whence == SEEK_END ? position.length : 0;
    if (offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) {
        return -1;
    }
    if (base + offset < 0) {
        return -1;
    }
    position.offset = base + offset;
    return position.offset;
}

sf_count_t readAt(void *to, sf_count_t count, void *data) {
    SoundFile::Position &position = positionOf(data);
    auto *bytes = static_cast<char *>(to);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(position.descriptor, bytes + done, static_cast<std::size_t>(count - done),
                                    static_cast<off_t>(position.offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
        position.offset += got;
    }
    return done;
}

sf_count_t refuseWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t tellOf(void *data) { return positionOf(data).offset; }

} // namespace

SoundFile::SoundFile(const OpenFile &file) : position_{file.descriptor(), file.size()} {
    static SF_VIRTUAL_IO io{lengthOf, seekTo, readAt, refuseWrite, tellOf};
    handle_ = sf_open_virtual(&io, SFM_READ, &info_, &position_);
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
