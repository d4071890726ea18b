#pragma once

#include "models/json_read.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace kavrin {

// A number of the audio facts. The local server writes numbers; facts kept from elsewhere may hold
// one as text ("48000"), which the import cards count and the routing list leaves out.
struct AudioNumber {
    double value = 0;
    bool asText = false;

    // The value when it was written as a number.
    std::optional<double> number() const { return asText ? std::nullopt : std::optional(value); }
};

// The facts of an audio file, the "info" of the local server's /instrument answers, as a track
// keeps them. A value of another type reads as absent, as the views have always taken it. The
// object is kept as written, so a saved track writes back the same keys and bytes.
class AudioInfo {
public:
    AudioInfo() = default;
    // Implicit: an answer's or a saved track's "info" object is handed over as it stands.
    AudioInfo(Json written);
    AudioInfo(const nlohmann::json &written);

    const std::optional<AudioNumber> &duration() const { return duration_; }
    const std::optional<AudioNumber> &channels() const { return channels_; }
    const std::optional<AudioNumber> &sampleRate() const { return sampleRate_; }
    // As written: a text ("32f") as it stands, a number in its JSON form.
    const std::optional<QString> &bitDepth() const { return bitDepth_; }
    // Only digital silence: the server's "is_silence" is the text "True".
    bool isSilence() const { return isSilence_; }
    bool nonFiniteSamples() const { return nonFiniteSamples_; }

    // The whole number of channels from 1 to 1024; 0 when the facts hold none.
    int channelCount() const;
    // No facts at all: a file not classified yet, or one the server could not read.
    bool empty() const { return !written_.is_object() || written_.empty(); }

    const Json &toJson() const { return written_; }
    bool operator==(const AudioInfo &other) const { return written_ == other.written_; }

private:
    Json written_ = Json::object();
    std::optional<AudioNumber> duration_;
    std::optional<AudioNumber> channels_;
    std::optional<AudioNumber> sampleRate_;
    std::optional<QString> bitDepth_;
    bool isSilence_ = false;
    bool nonFiniteSamples_ = false;
};

} // namespace kavrin
