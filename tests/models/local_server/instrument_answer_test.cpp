/*
 * Checks how the local server's answer about one audio file is read. Reading is lenient: a value
 * of the wrong type counts as absent, and even a body that is plain text gives an answer object.
 * The failure comes later, when a caller demands the classification, so the audio facts stay
 * usable when the instrument or category is missing. AudioInfo keeps the object it was given and
 * interprets a value when asked for it.
 */
#include "models/local_server/instrument_answer.h"

#include "base/async/errors.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Returns the failure's text, or an empty string when the classification is complete. Only Failure
// is caught; another exception type escapes and fails the test.
std::string failureOf(const InstrumentAnswer &answer) {
    try {
        answer.requireClassification();
    } catch (const Failure &failure) {
        return failure.what();
    }
    return {};
}

TEST(InstrumentAnswer, ReadsWhatTheServerWroteAndKeepsTheFactsOfAFailedAnswer) {
    const struct {
        const char *name;
        const char *body;
        bool corrupted;
        std::optional<QString> instrument, category, name_;
        std::string failure;
        int channels;
        bool silent;
        std::optional<double> rate;
    } cases[] = {
        {"a full answer",
         R"({"corrupted": false, "info": {"duration": 1.5, "channels": 2, "sample_rate": 48000, "bit_depth": 24,
             "is_silence": "False"}, "instrument": ["Kick"], "category": ["Drums"], "name": "Kick In"})",
         false, u"Kick"_s, u"Drums"_s, u"Kick In"_s, "", 2, false, 48000},
        {"no category: the facts still count",
         R"({"info": {"channels": 1, "is_silence": "True"}, "instrument": ["Vox"], "name": "Vox"})", false, u"Vox"_s,
         std::nullopt, u"Vox"_s, "The answer has no category", 1, true, std::nullopt},
        {"values of other types read as absent",
         R"({"corrupted": "yes", "info": {"channels": [2], "sample_rate": true, "is_silence": true},
             "instrument": "Kick", "category": [3], "name": 7})",
         false, std::nullopt, std::nullopt, std::nullopt, "The answer has no instrument", 0, false, std::nullopt},
        {"a corrupted file", R"({"corrupted": true, "info": {}})", true, std::nullopt, std::nullopt, std::nullopt,
         "The answer has no instrument", 0, false, std::nullopt},
        {"garbage", R"("<html>busy</html>")", false, std::nullopt, std::nullopt, std::nullopt,
         "The answer is not an object", 0, false, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const InstrumentAnswer answer = InstrumentAnswer::fromJson(nlohmann::json::parse(c.body));
        EXPECT_EQ(answer.corrupted, c.corrupted);
        EXPECT_EQ(answer.instrument, c.instrument);
        EXPECT_EQ(answer.category, c.category);
        EXPECT_EQ(answer.name, c.name_);
        // The instrument is checked before the category: the third case lacks both and reports the
        // instrument.
        EXPECT_EQ(failureOf(answer), c.failure);
        // 0 stands for no usable count, as with the list [2] in the third case.
        EXPECT_EQ(answer.info.channelCount(), c.channels);
        // Silence is the text "True". The JSON value true in the third case doesn't count as
        // silent.
        EXPECT_EQ(answer.info.isSilence(), c.silent);
        EXPECT_EQ(answer.info.sampleRate() ? std::optional(answer.info.sampleRate()->value) : std::nullopt, c.rate);
    }
    EXPECT_THROW(InstrumentAnswer::fromJson(nlohmann::json::array()).requiredName(), Failure);
}

TEST(AudioInfo, NumbersWrittenAsTextAreToldApart) {
    const AudioInfo info(Json::parse(R"({"channels": "8", "sample_rate": 44100, "duration": "x", "bit_depth": "32f"})"));
    ASSERT_TRUE(info.channels().has_value());
    // asText records that the count came as "8" and not as 8; channelCount gives 8 all the same.
    EXPECT_TRUE(info.channels()->asText);
    EXPECT_EQ(info.channelCount(), 8);
    EXPECT_EQ(info.sampleRate()->number(), 44100.0);
    // Text that is no number says nothing.
    EXPECT_FALSE(info.duration().has_value());
    // The bit depth is handed out as text, so a form like 32f survives although it is no number.
    EXPECT_EQ(info.bitDepth(), u"32f"_s);
    // A count has to be a whole number within bounds: 0, 2.5 and 1025 each give 0 instead of being
    // rounded or clamped.
    for (const char *count : {R"({"channels": 0})", R"({"channels": 2.5})", R"({"channels": 1025})"}) {
        EXPECT_EQ(AudioInfo(Json::parse(count)).channelCount(), 0) << count;
    }
}

TEST(AudioInfo, WritesBackTheObjectItWasGiven) {
    // Unknown keys, their order and a number's form survive a saved track's round trip.
    const char *written = R"({"duration":4000.0,"future_key":[1,"a"],"channels":2,"is_silence":"False"})";
    const AudioInfo info(Json::parse(written));
    EXPECT_EQ(info.toJson().dump(), written);
    EXPECT_TRUE(AudioInfo().empty());
    EXPECT_FALSE(info.empty());
}

} // namespace
} // namespace kavrin
