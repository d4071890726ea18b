/*
 * Serves libsndfile's virtual I/O from one buffer over a file descriptor. The callbacks receive
 * the object as their user pointer and forward to its methods, which keep their own logical
 * position and use positioned system calls, so the descriptor's offset plays no part. The same
 * buffer holds either bytes read from the file or bytes waiting to be written, and `pending_`
 * tells which. Reading after a write therefore flushes first, and a last flush() is needed once
 * libsndfile has closed.
 */
#include "buffered_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kavrin::converter {

BufferedFile::BufferedFile(int descriptor) : descriptor_(descriptor) {}

SF_VIRTUAL_IO BufferedFile::io() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void *self) { return static_cast<BufferedFile *>(self)->length(); };
    io.seek = [](sf_count_t offset, int whence, void *self) {
        return static_cast<BufferedFile *>(self)->seek(offset, whence);
    };
    io.read = [](void *to, sf_count_t count, void *self) { return static_cast<BufferedFile *>(self)->read(to, count); };
    io.write = [](const void *from, sf_count_t count, void *self) {
        return static_cast<BufferedFile *>(self)->write(from, count);
    };
    io.tell = [](void *self) { return static_cast<BufferedFile *>(self)->position_; };
    return io;
}

// The buffer gets its size here, so this must come before any read or write. libsndfile keeps
// `this` for its callbacks, so the object must outlive the SNDFILE and stay at its address.
SNDFILE *BufferedFile::open(int mode, SF_INFO *info) {
    buffer_.resize(kBufferBytes);
    SF_VIRTUAL_IO callbacks = io();
    return sf_open_virtual(&callbacks, mode, info, this);
}

sf_count_t BufferedFile::length() {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        return -1;
    }
    // Waiting bytes may reach past the file's end: with 1000 bytes on disk and 200 waiting from
    // 900, the length is 1100. Bytes that were read are already part of the file's size.
    const sf_count_t waiting = pending_ ? start_ + static_cast<sf_count_t>(held_) : 0;
    return std::max<sf_count_t>(status.st_size, waiting);
}

sf_count_t BufferedFile::seek(sf_count_t offset, int whence) {
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = position_;
    } else if (whence == SEEK_END) {
        base = length();
        if (base < 0) {
            return -1;
        }
    }
    if (base + offset < 0) {
        return -1;
    }
    // Only the position moves; the buffer stays, so a seek within it costs no system call, and a
    // later read or write decides whether it still fits.
    position_ = base + offset;
    return position_;
}

bool BufferedFile::flush() {
    if (!pending_) {
        return !failed_;
    }
    std::size_t done = 0;
    while (!failed_ && done < held_) {
        // A write may take only part of the bytes, so the loop goes on from `done`, in the buffer
        // and in the file alike.
        const ssize_t wrote = ::pwrite(descriptor_, buffer_.data() + done, held_ - done, start_ + static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as a failure too, or the loop could repeat without progress.
        if (wrote <= 0) {
            failed_ = true;
            break;
        }
        done += static_cast<std::size_t>(wrote);
    }
    // The buffer is emptied even after a failure; `failed_` keeps the outcome for later calls.
    pending_ = false;
    held_ = 0;
    return !failed_;
}

bool BufferedFile::fill(sf_count_t at) {
    // Waiting bytes must go out before the buffer is overwritten, which also lets the read below
    // see them.
    if (!flush()) {
        return false;
    }
    std::size_t got = 0;
    while (got < buffer_.size()) {
        const ssize_t part = ::pread(descriptor_, buffer_.data() + got, buffer_.size() - got, at + static_cast<off_t>(got));
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            return false;
        }
        // The end of the file is no failure: the buffer is then short, or empty, which read()
        // takes as the end.
        if (part == 0) {
            break;
        }
        got += static_cast<std::size_t>(part);
    }
    start_ = at;
    held_ = got;
    return true;
}

sf_count_t BufferedFile::read(void *to, sf_count_t count) {
    auto *out = static_cast<char *>(to);
    sf_count_t done = 0;
    while (done < count) {
        // A read of 70000 bytes from 0 copies 65536, refills at 65536 and copies the other 4464.
        const bool inBuffer = !pending_ && position_ >= start_ && position_ < start_ + static_cast<sf_count_t>(held_);
        if (!inBuffer && (!fill(position_) || held_ == 0)) {
            break;
        }
        const auto offset = static_cast<std::size_t>(position_ - start_);
        const auto part = std::min<std::size_t>(held_ - offset, static_cast<std::size_t>(count - done));
        std::memcpy(out + done, buffer_.data() + offset, part);
        done += static_cast<sf_count_t>(part);
        position_ += static_cast<sf_count_t>(part);
    }
    return done;
}

sf_count_t BufferedFile::write(const void *from, sf_count_t count) {
    if (failed_) {
        return 0;
    }
    const auto *in = static_cast<const char *>(from);
    sf_count_t done = 0;
    while (done < count) {
        // Only bytes that follow on from what waits join it; anything else writes that out first.
        const bool follows = pending_ && position_ == start_ + static_cast<sf_count_t>(held_) && held_ < buffer_.size();
        if (!follows) {
            if (!flush()) {
                return done;
            }
            pending_ = true;
            start_ = position_;
            held_ = 0;
        }
        const auto part = std::min<std::size_t>(buffer_.size() - held_, static_cast<std::size_t>(count - done));
        std::memcpy(buffer_.data() + held_, in + done, part);
        held_ += part;
        done += static_cast<sf_count_t>(part);
        position_ += static_cast<sf_count_t>(part);
    }
    // This counts bytes taken into the buffer, not bytes on disk; a failure to store them shows in
    // a later write or flush().
    return done;
}

} // namespace kavrin::converter
