#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

namespace kavrin::converter {

enum class StereoKind { mono, fakeStereo, hardPannedLeft, hardPannedRight, stereo, multichannel };

// The first line of kv's answer.
std::string_view kindText(StereoKind kind);

// How a file's samples are read (and, for the convertible kinds, written back).
enum class SampleType {
    integer, // sf_readf_int: PCM left-justified in 32 bits, exact both ways
    real,    // sf_readf_float: float files and decoded lossy sources
    real64,  // sf_readf_double: double files
};

// What two samples may differ by and still count as equal, and where silence ends, in the units
// the samples are read in (full scale 2^31 for integers, 1.0 for reals).
struct Tolerance {
    double equalStep;
    double silenceFloor;
};

// -90 dBFS: a side whose samples all stay at or below it carries no signal.
constexpr double kSilenceFloorRelative = 3.1622776601683795e-5;
// Float and double files: one 24-bit step (2^-23 of full scale, -138 dBFS). Below it two channels
// differ only by the rounding of a pan law or a bus sum, never by content.
constexpr double kRealStep = 1.0 / 8388608.0;
// Lossy sources decoded to float: one 16-bit step (2^-15, about -90 dBFS, the silence floor).
// Their channels are coded and decoded separately, so a mono master comes back with differences
// of the codec's own noise at the master's last bit, not float rounding.
constexpr double kLossyStep = 1.0 / 32768.0;

// Reading plan of a file: how its samples are read, what it counts as equal, and whether the mono
// file keeps its format (false: a float WAV).
struct SampleFormat {
    SampleType type;
    Tolerance tolerance;
    bool keepsFormat;
};

// The plan for a file of this libsndfile format: integer PCM (and ALAC) by their bit depth, float
// and double by kRealStep, anything else (MP3, Vorbis, Opus, ADPCM, ...) as a lossy source.
SampleFormat sampleFormatOf(int sndfileFormat);

// The kind of a two-channel file, built up chunk by chunk. Every fact it keeps only ever turns one
// way, so feeding the same frames twice changes nothing.
class StereoAnalysis {
public:
    explicit StereoAnalysis(Tolerance tolerance) : tolerance_(tolerance) {}

    template <typename Sample>
    void add(const Sample *interleaved, sf_count_t frames) {
        sf_count_t frame = 0;
        if constexpr (std::is_same_v<Sample, int>) {
            frame = addIntegerLanes(interleaved, frames);
        }
        // Peaks and the widest gap of the chunk first, in one branch-free loop; the facts are
        // updated once per chunk.
        using Wide = std::conditional_t<std::is_integral_v<Sample>, std::int64_t, double>;
        Wide peakLeft = 0;
        Wide peakRight = 0;
        Wide widestGap = 0;
        for (; frame < frames; ++frame) {
            const Wide left = audible(interleaved[2 * frame]);
            const Wide right = audible(interleaved[2 * frame + 1]);
            peakLeft = std::max(peakLeft, magnitude(left));
            peakRight = std::max(peakRight, magnitude(right));
            widestGap = std::max(widestGap, magnitude(left - right));
        }
        equal_ = equal_ && static_cast<double>(widestGap) <= tolerance_.equalStep;
        leftSounds_ = leftSounds_ || static_cast<double>(peakLeft) > tolerance_.silenceFloor;
        rightSounds_ = rightSounds_ || static_cast<double>(peakRight) > tolerance_.silenceFloor;
    }

    // True once no later frame can change the kind: the sides differ and both carry signal.
    bool certain() const { return !equal_ && leftSounds_ && rightSounds_; }

    // The kind of the frames seen so far. Two silent sides count as equal: nothing is lost by
    // keeping one of them.
    StereoKind kind() const;

    // The side a mono file of the frames so far keeps: 0 left (also when equal), 1 right.
    int signalChannel() const { return kind() == StereoKind::hardPannedRight ? 1 : 0; }

private:
    // The whole groups of four frames of an integer chunk, four frames a step in 32-bit lanes:
    // 64-bit maxima, as the plain loop takes them, have no vector instructions on every x86, and
    // a chain of scalar ones cost more than the decode. Each fact is a comparison of exact integers
    // (the gap of two samples as an unsigned 32-bit number), so the lanes decide as the plain loop
    // does. Gives the frames it took.
    sf_count_t addIntegerLanes(const int *interleaved, sf_count_t frames);

    // A NaN sample counts as silence, as the local server counts it; left in, it would compare
    // as equal to anything on the other side.
    template <typename Sample>
    static Sample audible(Sample value) {
        if constexpr (std::is_floating_point_v<Sample>) {
            return std::isnan(value) ? Sample(0) : value;
        } else {
            return value;
        }
    }

    template <typename Wide>
    static Wide magnitude(Wide value) {
        return value < 0 ? -value : value;
    }

    Tolerance tolerance_;
    bool equal_ = true;
    bool leftSounds_ = false;
    bool rightSounds_ = false;
};

} // namespace kavrin::converter
