#pragma once

#include <sndfile.h>

#include <string>

namespace kavrin::localserver {

// An open libsndfile handle, closed on scope exit.
class SoundFile {
public:
    explicit SoundFile(const std::string &path) { handle_ = sf_open(path.c_str(), SFM_READ, &info_); }
    ~SoundFile() {
        if (handle_ != nullptr) {
            sf_close(handle_);
        }
    }
    SoundFile(const SoundFile &) = delete;
    SoundFile &operator=(const SoundFile &) = delete;

    bool isOpen() const { return handle_ != nullptr && info_.channels > 0 && info_.samplerate > 0; }
    SNDFILE *handle() const { return handle_; }
    const SF_INFO &info() const { return info_; }

    // Whether the file holds less audio data than its header announces (an interrupted copy):
    // libsndfile then shortens the frame count and notes the mismatch in its log.
    bool isTruncated() const;

private:
    SNDFILE *handle_ = nullptr;
    SF_INFO info_{};
};

} // namespace kavrin::localserver
