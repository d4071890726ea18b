#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// Every enumeration text that travels in a PTSL JSON body or answer, in one place, so that a
// misspelt value can't hide in one command. Command names come from the generated CommandId.
namespace kavrin::ptsl_text {

// Track types in a track list.
inline constexpr std::string_view trackTypeAudio = "TT_Audio";
inline constexpr std::string_view trackTypeAux = "TT_Aux";
inline constexpr std::string_view trackTypeRoutingFolder = "TT_RoutingFolder";
// A track attribute that is not set.
inline constexpr std::string_view attributeNone = "None";

// Track-list filters.
inline constexpr std::string_view filterAll = "All";
inline constexpr std::string_view filterSelected = "Selected";

// Track selection.
inline constexpr std::string_view selectionReplace = "SM_Replace";

// Tri-state booleans.
inline constexpr std::string_view tbTrue = "TB_True";
inline constexpr std::string_view tbFalse = "TB_False";

// Import.
inline constexpr std::string_view importTypeAudio = "Audio";
inline constexpr std::string_view importAddAudio = "AddAudio";
inline constexpr std::string_view importCopyAudio = "CopyAudio";
inline constexpr std::string_view importConvertAudio = "ConvertAudio";
inline constexpr std::string_view destinationNewTrack = "MD_NewTrack";
inline constexpr std::string_view locationSessionStart = "ML_SessionStart";
inline constexpr std::string_view locationTypeStart = "Start";
inline constexpr std::string_view locationOptionsMinSecs = "MinSecs";

// Timeline.
inline constexpr std::string_view timelineSamples = "TLType_Samples";

// Memory locations.
inline constexpr std::string_view timePropertiesSelection = "TP_Selection";
inline constexpr std::string_view referenceFollowTrackTimebase = "MLR_FollowTrackTimebase";
inline constexpr std::string_view memoryLocationTrack = "MLC_Track";

// Mix export.
inline constexpr std::string_view fileDestinationSessionFolder = "EM_FD_SessionFolder";
inline constexpr std::string_view fileDestinationDirectory = "EM_FD_Directory";
inline constexpr std::string_view audioFormatWav = "EM_WAV";
inline constexpr std::string_view audioFormatAiff = "EM_AIFF";
inline constexpr std::string_view audioFormatMp3 = "EM_MP3";
// PTSL's schema names the interleaved export format with the EF_ prefix, like mono.
inline constexpr std::string_view exportFormatInterleaved = "EF_Interleaved";
inline constexpr std::string_view exportFormatMono = "EF_Mono";
inline constexpr std::string_view deliverySingleFile = "EM_DF_SingleFile";
inline constexpr std::string_view mixSourceOutput = "Output";
inline constexpr std::string_view mixSourceBus = "Bus";
inline constexpr std::string_view mixSourcePhysicalOut = "PhysicalOut";
// The order in which ExportMix tries a mix source's type until Pro Tools accepts one.
inline constexpr std::array<std::string_view, 3> mixSourceFallbackOrder{
    mixSourceOutput, mixSourceBus, mixSourcePhysicalOut};
inline constexpr std::string_view mp3Rate320 = "MP3EOCBRate_320kbps";
inline constexpr std::string_view mp3Rate192 = "MP3EOCBRate_192kbps";
inline constexpr std::string_view mp3Rate128 = "MP3EOCBRate_128kbps";
inline constexpr std::string_view mp3QualityHighest = "MP3EOQuality_Highest";
inline constexpr std::string_view mp3QualityLow = "MP3EOQuality_Low";

// Sample rates in Hz and their session and export texts.
inline constexpr std::array<std::pair<int, std::string_view>, 6> sampleRates{{
    {44100, "SR_44100"},
    {48000, "SR_48000"},
    {88200, "SR_88200"},
    {96000, "SR_96000"},
    {176400, "SR_176400"},
    {192000, "SR_192000"},
}};

// Bit depths and their session and export texts.
inline constexpr std::array<std::pair<int, std::string_view>, 3> bitDepths{{
    {16, "Bit16"},
    {24, "Bit24"},
    {32, "Bit32Float"},
}};

constexpr std::optional<std::string_view> sampleRateText(int hertz) {
    for (const auto &[rate, text] : sampleRates) {
        if (rate == hertz) {
            return text;
        }
    }
    return std::nullopt;
}

constexpr std::optional<int> sampleRateHertz(std::string_view text) {
    for (const auto &[rate, name] : sampleRates) {
        if (name == text) {
            return rate;
        }
    }
    return std::nullopt;
}

constexpr std::optional<std::string_view> bitDepthText(int bits) {
    for (const auto &[depth, text] : bitDepths) {
        if (depth == bits) {
            return text;
        }
    }
    return std::nullopt;
}

constexpr std::optional<int> bitDepthBits(std::string_view text) {
    for (const auto &[depth, name] : bitDepths) {
        if (name == text) {
            return depth;
        }
    }
    return std::nullopt;
}

} // namespace kavrin::ptsl_text
