#include "stereo_kind.h"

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
        const double step = std::ldexp(1.0, 32 - bits);
        return SampleFormat{SampleType::integer, {step, kSilenceFloorRelative * fullScale}, true};
    };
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

StereoKind StereoAnalysis::kind() const {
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
