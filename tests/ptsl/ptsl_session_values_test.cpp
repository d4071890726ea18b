/*
 * Runs the sample rate reader and the bit depth reader over the same texts, so each is also given
 * what is meant for the other.
 */
#include "ptsl/ptsl_session_values.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(PtslSessionValues, TextsBecomeNumbersAndUnreadableOnesZero) {
    // A bare "48000" counts as a bit depth but not as a sample rate; a trailing "_x" does not
    // spoil a rate.
    const struct {
        QString text;
        int sampleRate;
        int bitDepth;
    } cases[] = {
        {u"SR_48000"_s, 48000, 0},     {u"SR_44100"_s, 44100, 0}, {u"Bit24"_s, 0, 24},
        {u"Bit32Float"_s, 0, 32},      {u"Bit16"_s, 0, 16},       {u"48000"_s, 0, 48000},
        {u"SR_fast"_s, 0, 0},          {u""_s, 0, 0},             {u"SR_96000_x"_s, 96000, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ptslSampleRateValue(c.text), c.sampleRate) << c.text.toStdString();
        EXPECT_EQ(ptslBitDepthValue(c.text), c.bitDepth) << c.text.toStdString();
    }
}

} // namespace
} // namespace kavrin
