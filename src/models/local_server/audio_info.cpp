/*
 * Pulls the known audio facts out of an "info" object once, at construction, and keeps the object
 * itself beside them for writing back and comparing. The parsed members are derived from written_
 * and have to stay in step with it.
 */
#include "models/local_server/audio_info.h"

#include "models/local_server/local_server_keys.h"

#include <cmath>

namespace kavrin {

namespace {

std::optional<AudioNumber> numberOf(const Json &info, const char *key) {
    const Json *value = json::find(info, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->is_number()) {
        return AudioNumber{value->get<double>(), false};
    }
    if (value->is_string()) {
        bool ok = false;
        const double read = QString::fromStdString(value->get_ref<const std::string &>()).toDouble(&ok);
        return ok ? std::optional(AudioNumber{read, true}) : std::nullopt;
    }
    return std::nullopt;
}

// Only the text "True" counts; a JSON boolean true reads as false.
bool flagOf(const Json &info, const char *key) {
    const Json *value = json::find(info, key);
    return value != nullptr && value->is_string() && value->get_ref<const std::string &>() == local_server_key::yes;
}

} // namespace

AudioInfo::AudioInfo(Json written) : written_(std::move(written)) {
    namespace key = local_server_key;
    // Reads from written_, since the parameter has already been moved from.
    duration_ = numberOf(written_, key::duration);
    channels_ = numberOf(written_, key::channels);
    sampleRate_ = numberOf(written_, key::sampleRate);
    if (const Json *depth = json::find(written_, key::bitDepth)) {
        bitDepth_ = json::textForm(depth);
    }
    isSilence_ = flagOf(written_, key::isSilence);
    nonFiniteSamples_ = flagOf(written_, key::nonFiniteSamples);
}

AudioInfo::AudioInfo(const nlohmann::json &written) : AudioInfo(Json(written)) {}

int AudioInfo::channelCount() const {
    if (!channels_) {
        return 0;
    }
    // Text counts too, so "2" gives 2, while 2.5, 0 and 1025 give 0. The range is tested before
    // the cast, and NaN fails the first comparison.
    const double count = channels_->value;
    return count >= 1 && count == std::floor(count) && count <= 1024 ? static_cast<int>(count) : 0;
}

} // namespace kavrin
