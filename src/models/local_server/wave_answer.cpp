#include "models/local_server/wave_answer.h"

#include "base/async/errors.h"
#include "models/local_server/local_server_keys.h"

namespace kavrin {

WaveAnswer WaveAnswer::fromJson(const nlohmann::json &answer) {
    const auto wave = answer.is_object() ? answer.find(local_server_key::wave) : answer.end();
    if (!answer.is_object() || wave == answer.end() || !wave->is_array()) {
        throw Failure(QStringLiteral("The waveform answer holds no \"wave\" list."));
    }
    WaveAnswer read;
    read.peaks.reserve(wave->size());
    for (const auto &value : *wave) {
        // Whole numbers count too: a peak of exactly 0 or 1 may come without a fraction.
        if (!value.is_number()) {
            throw Failure(QStringLiteral("The waveform answer holds a peak that is no number."));
        }
        read.peaks.push_back(value.get<double>());
    }
    return read;
}

} // namespace kavrin
