#pragma once

#include <sndfile.h>

#include <cstddef>
#include <vector>

namespace kavrin::converter {

// An open file that libsndfile reads or writes through a large buffer of ours, by its virtual I/O.
// On its own descriptor libsndfile reads and writes 8 KiB a system call, which on a long file
// cost kv more time than its analysis; here it is a megabyte a call. The descriptor stays the
// caller's. A failed write is kept and every later write and flush() then fails, so the file is
// never taken as complete.
class BufferedFile {
public:
    static constexpr std::size_t kBufferBytes = std::size_t{1} << 16;

    explicit BufferedFile(int descriptor);
    BufferedFile(const BufferedFile &) = delete;
    BufferedFile &operator=(const BufferedFile &) = delete;

    // Opens it for libsndfile; null on failure, as sf_open_virtual. Closing the SNDFILE leaves
    // the written data in our buffer until flush().
    SNDFILE *open(int mode, SF_INFO *info);

    // Writes out what waits in the buffer; false when anything written failed to reach the file.
    bool flush();

private:
    static SF_VIRTUAL_IO io();

    sf_count_t length();
    sf_count_t seek(sf_count_t offset, int whence);
    sf_count_t read(void *to, sf_count_t count);
    sf_count_t write(const void *from, sf_count_t count);
    bool fill(sf_count_t at);

    int descriptor_;
    std::vector<char> buffer_;
    // The logical position libsndfile is at.
    sf_count_t position_ = 0;
    // What the buffer holds: the file's bytes from `start_` (read), or bytes to be written there.
    sf_count_t start_ = 0;
    std::size_t held_ = 0;
    bool pending_ = false;
    bool failed_ = false;
};

} // namespace kavrin::converter
