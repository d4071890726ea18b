#include "converter.h"

#include "buffered_file.h"
#include "mono_target.h"
#include "sound_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace kavrin::converter {
namespace {

struct ReadFailed {
    std::string reason;
};

constexpr const char *kEndsEarly = "the audio data ends before its header says";

// A data chunk that claims more than the file holds; libsndfile reads only what is there.
bool endsEarly(SNDFILE *file) {
    std::array<char, 8192> log{};
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    return companions::logShowsShortData(log.data());
}

sf_count_t readFrames(SNDFILE *file, int *to, sf_count_t frames) { return sf_readf_int(file, to, frames); }
sf_count_t readFrames(SNDFILE *file, float *to, sf_count_t frames) { return sf_readf_float(file, to, frames); }
sf_count_t readFrames(SNDFILE *file, double *to, sf_count_t frames) { return sf_readf_double(file, to, frames); }
sf_count_t writeFrames(SNDFILE *file, const int *from, sf_count_t frames) { return sf_writef_int(file, from, frames); }
sf_count_t writeFrames(SNDFILE *file, const float *from, sf_count_t frames) {
    return sf_writef_float(file, from, frames);
}
sf_count_t writeFrames(SNDFILE *file, const double *from, sf_count_t frames) {
    return sf_writef_double(file, from, frames);
}

// The mono file as it is written. At the first failure it is given up (the target then removes
// the partial file and its folder) and the reason kept, while the analysis reads on for the kind.
class MonoOutput {
public:
    MonoOutput(const std::function<fs::path()> &base, const fs::path &name, const SF_INFO &format)
        : format_(format) {
        try {
            target_.emplace(base(), name);
            open();
        } catch (const std::exception &failure) {
            fail(failure.what());
        }
    }
    ~MonoOutput() { close(); }
    MonoOutput(const MonoOutput &) = delete;
    MonoOutput &operator=(const MonoOutput &) = delete;

    bool active() const { return target_.has_value(); }
    sf_count_t written() const { return written_; }
    const std::string &error() const { return error_; }

    // Drops what was written and starts a new empty file.
    void restart() {
        close();
        try {
            open();
        } catch (const std::exception &failure) {
            fail(failure.what());
        }
    }

    template <typename Sample>
    void write(const Sample *mono, sf_count_t frames) {
        if (writeFrames(file_, mono, frames) != frames) {
            fail(std::string("cannot write the mono file: ") + sf_strerror(file_));
            return;
        }
        written_ += frames;
    }

    // Completes the file and moves it into place; none when anything failed.
    std::optional<fs::path> finish() {
        if (!active()) {
            return std::nullopt;
        }
        if (const std::string failure = close(); !failure.empty()) {
            fail(failure);
            return std::nullopt;
        }
        try {
            return target_->commit();
        } catch (const std::exception &failure) {
            fail(failure.what());
            return std::nullopt;
        }
    }

private:
    void open() {
        descriptor_ = target_->openTemporary();
        SF_INFO format = format_;
        // libsndfile writes through our buffer; the descriptor is ours, closed once, by close().
        writer_.emplace(descriptor_);
        file_ = writer_->open(SFM_WRITE, &format);
        if (file_ == nullptr) {
            throw std::runtime_error(std::string("cannot write the mono file: ") + sf_strerror(nullptr));
        }
        written_ = 0;
    }

    // Closes what is open and gives the reason when the last data did not reach the file.
    std::string close() {
        std::string failure;
        if (file_ != nullptr && sf_close(file_) != 0) {
            failure = "cannot complete the mono file";
        }
        file_ = nullptr;
        // The header libsndfile wrote last, and what data still waited, go out now.
        if (writer_ && !writer_->flush() && failure.empty()) {
            failure = "cannot complete the mono file";
        }
        writer_.reset();
        if (descriptor_ >= 0 && ::close(descriptor_) != 0 && failure.empty()) {
            failure = "cannot complete the mono file";
        }
        descriptor_ = -1;
        return failure;
    }

    void fail(const std::string &reason) {
        if (error_.empty()) {
            error_ = reason;
        }
        close();
        target_.reset();
    }

    SF_INFO format_;
    std::optional<MonoTarget> target_;
    std::optional<BufferedFile> writer_;
    SNDFILE *file_ = nullptr;
    int descriptor_ = -1;
    sf_count_t written_ = 0;
    std::string error_;
};

// Reads the source to its end unless its kind turns certain first. A source that ends before the
// length it announces (`announced`: none where the length is only an estimate, as for lossy
// sources), or holds no frames at all, can't be read whole: nothing is then written.
template <typename Sample>
void stream(SNDFILE *source, std::optional<sf_count_t> announced, StereoAnalysis &analysis, MonoOutput &output) {
    std::vector<Sample> frames(static_cast<std::size_t>(2 * kChunkFrames));
    std::vector<Sample> mono(static_cast<std::size_t>(kChunkFrames));
    int side = 0;
    sf_count_t position = 0;
    for (sf_count_t got; (got = readFrames(source, frames.data(), kChunkFrames)) > 0;) {
        position += got;
        analysis.add(frames.data(), got);
        if (analysis.certain() || !output.active()) {
            if (analysis.certain()) {
                return;
            }
            continue;
        }
        if (analysis.signalChannel() != side) {
            side = analysis.signalChannel();
            if (output.written() > 0) {
                // The signal turned out to be on the right after the left was written: write
                // again from the first frame. This happens once at most, as the left is then known
                // to stay silent.
                output.restart();
                if (sf_seek(source, 0, SEEK_SET) != 0) {
                    throw ReadFailed{std::string("cannot read the file again: ") + sf_strerror(source)};
                }
                position = 0;
                continue;
            }
        }
        for (sf_count_t frame = 0; frame < got; ++frame) {
            mono[static_cast<std::size_t>(frame)] = frames[static_cast<std::size_t>(2 * frame + side)];
        }
        output.write(mono.data(), got);
    }
    if (sf_error(source) != SF_ERR_NO_ERROR) {
        throw ReadFailed{sf_strerror(source)};
    }
    if (position == 0) {
        throw ReadFailed{"the file holds no audio"};
    }
    if (announced && position < *announced) {
        throw ReadFailed{kEndsEarly};
    }
}

// The format of the mono file: the source's own where libsndfile writes it with one channel,
// else a WAV of the same encoding, else a float WAV. Its name keeps the source's extension only in
// the first case.
std::pair<SF_INFO, bool> monoFormatOf(const SF_INFO &source, bool keepsFormat) {
    SF_INFO mono{};
    mono.samplerate = source.samplerate;
    mono.channels = 1;
    mono.format = keepsFormat ? source.format : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    if (sf_format_check(&mono)) {
        return {mono, keepsFormat};
    }
    mono.format = SF_FORMAT_WAV | (source.format & SF_FORMAT_SUBMASK);
    if (!sf_format_check(&mono)) {
        mono.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    }
    return {mono, false};
}

// The source read through a buffer of ours. A file libsndfile can't read that way (one whose
// format keeps data beside the file, such as a Sound Designer II resource fork) is opened by name,
// as is every file when the descriptor can't be had.
class SourceFile {
public:
    explicit SourceFile(const fs::path &path) : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (descriptor_ >= 0) {
            reader_.emplace(descriptor_);
            file_ = reader_->open(SFM_READ, &info_);
        }
        if (file_ == nullptr) {
            info_ = {};
            file_ = sf_open(path.c_str(), SFM_READ, &info_);
        }
    }
    ~SourceFile() {
        if (file_ != nullptr) {
            sf_close(file_);
        }
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    SNDFILE *get() const { return file_; }
    const SF_INFO &info() const { return info_; }

private:
    int descriptor_;
    std::optional<BufferedFile> reader_;
    SF_INFO info_{};
    SNDFILE *file_ = nullptr;
};

} // namespace

Conversion convert(const fs::path &source, const std::function<fs::path()> &monoBase) {
    const SourceFile file(source);
    if (file.get() == nullptr) {
        return {std::nullopt, std::nullopt, sf_strerror(nullptr), kExitUnreadable};
    }
    const SF_INFO &info = file.info();
    if (endsEarly(file.get())) {
        return {std::nullopt, std::nullopt, kEndsEarly, kExitUnreadable};
    }
    if (info.channels == 1) {
        return {StereoKind::mono, std::nullopt, {}, kExitDone};
    }
    if (info.channels > 2) {
        return {StereoKind::multichannel, std::nullopt, {}, kExitDone};
    }
    const SampleFormat plan = sampleFormatOf(info.format);
    const auto [monoFormat, keepsName] = monoFormatOf(info, plan.keepsFormat);
    // libsndfile says SF_COUNT_MAX when it can't tell the length.
    const std::optional<sf_count_t> announced =
        plan.keepsFormat && info.frames != SF_COUNT_MAX ? std::optional(info.frames) : std::nullopt;
    StereoAnalysis analysis(plan.tolerance);
    MonoOutput output(monoBase, monoFileName(source, keepsName), monoFormat);
    try {
        switch (plan.type) {
        case SampleType::integer:
            stream<int>(file.get(), announced, analysis, output);
            break;
        case SampleType::real:
            stream<float>(file.get(), announced, analysis, output);
            break;
        case SampleType::real64:
            stream<double>(file.get(), announced, analysis, output);
            break;
        }
    } catch (const ReadFailed &failure) {
        return {std::nullopt, std::nullopt, failure.reason, kExitUnreadable};
    }
    const StereoKind kind = analysis.kind();
    if (kind == StereoKind::stereo) {
        return {kind, std::nullopt, {}, kExitDone};
    }
    std::optional<fs::path> mono = output.finish();
    if (!mono) {
        return {kind, std::nullopt, output.error(), kExitNotWritten};
    }
    return {kind, std::move(mono), {}, kExitDone};
}

} // namespace kavrin::converter
