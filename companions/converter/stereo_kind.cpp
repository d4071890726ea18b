/*
 * Maps a libsndfile format to the step and silence floor its samples are judged by, and folds
 * integer samples into three running facts: whether the sides are equal, and whether left and
 * right each carry signal. The vector pass takes whole groups of four frames and leaves the rest
 * to the plain loop in add(). The facts persist across chunks, and kind() derives its verdict from
 * them alone.
 */
#include "stereo_kind.h"

#include <climits>
#include <cstring>

namespace kavrin::converter {

std::string_view kindText(StereoKind kind) {
    switch (kind) {
    case StereoKind::mono:
        return "Mono";
    case StereoKind::fakeStereo:
        return "Fake Stereo";
    case StereoKind::hardPannedLeft:
        return "Hard Panned Left";
    case StereoKind::hardPannedRight:
        return "Hard Panned Right";
    case StereoKind::stereo:
        return "Stereo";
    case StereoKind::multichannel:
        return "Multichannel";
    }
    return "Stereo";
}

SampleFormat sampleFormatOf(int sndfileFormat) {
    constexpr double fullScale = 2147483648.0; // sf_readf_int's full scale
    const auto integer = [&](int bits) {
        // One step of the file's own depth in left-justified 32-bit samples: 65536 for 16 bits,
        // 256 for 24, 1 for 32. The floor is about 67909 in the same units, so a 16-bit sample of
        // one step is still silence and one of two steps sounds.
        const double step = std::ldexp(1.0, 32 - bits);
        return SampleFormat{SampleType::integer, {step, kSilenceFloorRelative * fullScale}, true};
    };
    // The mask drops the container and byte-order bits, so a WAV and an AIFF of the same encoding
    // get the same plan.
    switch (sndfileFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return integer(8);
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ALAC_16:
        return integer(16);
    case SF_FORMAT_ALAC_20:
        return integer(20);
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_ALAC_24:
        return integer(24);
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_ALAC_32:
        return integer(32);
    case SF_FORMAT_FLOAT:
        return {SampleType::real, {kRealStep, kSilenceFloorRelative}, true};
    case SF_FORMAT_DOUBLE:
        return {SampleType::real64, {kRealStep, kSilenceFloorRelative}, true};
    default:
        return {SampleType::real, {kLossyStep, kSilenceFloorRelative}, false};
    }
}

// Returns a multiple of four, at which add() resumes: of 10 frames it takes 8 and leaves 2. Under
// four frames it takes none and the facts stay as they were.
sf_count_t StereoAnalysis::addIntegerLanes(const int *interleaved, sf_count_t frames) {
    using Lanes = std::int32_t __attribute__((vector_size(16)));
    using UnsignedLanes = std::uint32_t __attribute__((vector_size(16)));
    constexpr sf_count_t kFrames = 4;
    // A sample sounds when its magnitude is above the floor, a whole number of steps below it.
    const std::int32_t quietest = tolerance_.silenceFloor >= 2147483647.0
                                      ? INT32_MAX
                                      : static_cast<std::int32_t>(std::floor(tolerance_.silenceFloor));
    // Sides are equal while no gap exceeds the step (at most 2^24, for 8-bit samples).
    const auto step = static_cast<std::uint32_t>(std::floor(tolerance_.equalStep));
    Lanes leftLoud{};
    Lanes rightLoud{};
    Lanes apart{};
    // Once both sides are known to sound, only the gaps can still change the kind.
    const auto run = [&]<bool kLoudness>() {
        sf_count_t frame = 0;
        for (; frame + kFrames <= frames; frame += kFrames) {
            Lanes first;
            Lanes second;
            std::memcpy(&first, interleaved + 2 * frame, sizeof first);
            std::memcpy(&second, interleaved + 2 * frame + 4, sizeof second);
            const Lanes left = __builtin_shufflevector(first, second, 0, 2, 4, 6);
            const Lanes right = __builtin_shufflevector(first, second, 1, 3, 5, 7);
            if constexpr (kLoudness) {
                // Both signs are compared instead of taking a magnitude, because the lowest 32-bit
                // value has no positive counterpart.
                leftLoud |= (left > quietest) | (left < -quietest);
                rightLoud |= (right > quietest) | (right < -quietest);
            }
            // |left - right| exactly, as an unsigned number: the difference taken the way round
            // that makes it positive (all ones where right is the higher, which negates it).
            const auto negate = reinterpret_cast<UnsignedLanes>(left <= right);
            // With left 5 and right 8 the wrapped difference is 2^32 - 3; inverting gives 2, and
            // subtracting all ones adds 1, giving 3. Equal samples come out as 0.
            const UnsignedLanes gap =
                ((reinterpret_cast<UnsignedLanes>(left) - reinterpret_cast<UnsignedLanes>(right)) ^ negate) - negate;
            apart |= reinterpret_cast<Lanes>(gap > step);
        }
        return frame;
    };
    const sf_count_t taken = leftSounds_ && rightSounds_ ? run.template operator()<false>()
                                                        : run.template operator()<true>();
    bool leftSounds = false;
    bool rightSounds = false;
    bool sidesApart = false;
    for (int lane = 0; lane < 4; ++lane) {
        leftSounds = leftSounds || leftLoud[lane] != 0;
        rightSounds = rightSounds || rightLoud[lane] != 0;
        sidesApart = sidesApart || apart[lane] != 0;
    }
    equal_ = equal_ && !sidesApart;
    leftSounds_ = leftSounds_ || leftSounds;
    rightSounds_ = rightSounds_ || rightSounds;
    return taken;
}

StereoKind StereoAnalysis::kind() const {
    // Equality is tested first, so sides within one step are Fake Stereo even when only one of
    // them rises above the floor. No frames at all give the same answer.
    if (equal_ || (!leftSounds_ && !rightSounds_)) {
        return StereoKind::fakeStereo;
    }
    if (!rightSounds_) {
        return StereoKind::hardPannedLeft;
    }
    if (!leftSounds_) {
        return StereoKind::hardPannedRight;
    }
    return StereoKind::stereo;
}

} // namespace kavrin::converter
