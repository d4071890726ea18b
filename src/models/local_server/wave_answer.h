#pragma once

#include <nlohmann/json.hpp>

#include <vector>

namespace kavrin {

// The local server's answer to /wave: the file's peaks, one per point asked for.
struct WaveAnswer {
    std::vector<double> peaks;

    // A Failure for an answer without a "wave" list or with a peak that is no number.
    static WaveAnswer fromJson(const nlohmann::json &answer);
};

} // namespace kavrin
