/*
 * Checks that a parsed waveform answer becomes a list of peaks, or else a Failure whose text says
 * what was wrong with it.
 */
#include "models/local_server/wave_answer.h"

#include "base/async/errors.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

std::string waveFailureOf(const char *body) {
    try {
        WaveAnswer::fromJson(nlohmann::json::parse(body));
    } catch (const Failure &failure) {
        return failure.what();
    }
    // An empty string means nothing was thrown, so a bad body that gets read shows up as a
    // mismatch with the expected message.
    return {};
}

TEST(WaveAnswer, PeaksOrAClearFailure) {
    EXPECT_EQ(WaveAnswer::fromJson(nlohmann::json::parse(R"({"wave": [0, 0.5, 1]})")).peaks,
              (std::vector<double>{0, 0.5, 1}));
    const struct {
        const char *body;
        const char *failure;
    } bad[] = {
        {R"("busy")", R"(The waveform answer holds no "wave" list.)"},
        {R"({"wave": {"0": 1}})", R"(The waveform answer holds no "wave" list.)"},
        {R"({"wave": [0.1, "0.2"]})", "The waveform answer holds a peak that is no number."},
    };
    for (const auto &c : bad) {
        EXPECT_EQ(waveFailureOf(c.body), c.failure) << c.body;
    }
}

} // namespace
} // namespace kavrin
