/*
 * Checks how the answers about the open session and the selected tracks are read. These readers
 * are strict: apart from the cases that mean no session, a missing or mistyped required field
 * throws a Failure whose text names the field. The tests compare that text exactly, so rewording a
 * message means changing the expected text here too.
 */
#include "models/local_server/session_answers.h"

#include "base/async/errors.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// Runs the reader, drops its result and returns the failure's text. An empty string means that it
// did not throw a Failure.
template <typename Read>
std::string failureOf(Read read) {
    try {
        read();
    } catch (const Failure &failure) {
        return failure.what();
    }
    return {};
}

TEST(SessionNameAnswer, ASessionNoSessionOrAClearFailure) {
    const auto session = SessionNameAnswer::fromJson(nlohmann::json::parse(
        R"({"message": "Song", "session_path": "/S/Song.ptx", "sample_rate": 48000, "bit_depth": 24})"));
    ASSERT_TRUE(session.session.has_value());
    EXPECT_EQ(session.session->name, u"Song"_s);
    EXPECT_EQ(session.session->path, u"/S/Song.ptx"_s);
    EXPECT_EQ(session.session->sampleRate, 48000);
    EXPECT_EQ(session.session->bitDepth, 24);
    // A failed read still carries a null message: no session yet, whatever else it holds.
    for (const char *none : {R"({"message": null, "error": "Pro Tools is not answering"})", R"({})"}) {
        EXPECT_FALSE(SessionNameAnswer::fromJson(nlohmann::json::parse(none)).session.has_value()) << none;
    }
    // Once message is a text, the other fields are required. Numbers are not converted: "48000" in
    // quotes and 24.5 both fail as not whole.
    const struct {
        const char *body;
        const char *failure;
    } bad[] = {
        {R"([1, 2])", "The session answer is not a JSON object"},
        {R"({"message": 7})", "The session answer's message is not a text"},
        {R"({"message": "Song", "sample_rate": 48000, "bit_depth": 24})", "The session answer's session_path is not a text"},
        {R"({"message": "Song", "session_path": "/S", "sample_rate": "48000", "bit_depth": 24})",
         "The session answer's sample_rate is not a whole number"},
        {R"({"message": "Song", "session_path": "/S", "sample_rate": 48000, "bit_depth": 24.5})",
         "The session answer's bit_depth is not a whole number"},
    };
    for (const auto &c : bad) {
        EXPECT_EQ(failureOf([&] { SessionNameAnswer::fromJson(nlohmann::json::parse(c.body)); }), c.failure) << c.body;
    }
}

TEST(SelectedTracksAnswer, TracksWithOptionalColourAndId) {
    const auto read = SelectedTracksAnswer::fromJson(nlohmann::json::parse(
        R"({"tracks": [{"color": "#ff112233", "type": 2, "id": "t1", "name": "Kick"}, {"type": 3, "name": "Bus", "id": null}]})"));
    ASSERT_EQ(read.tracks.size(), 2u);
    EXPECT_EQ(read.tracks[0].name, u"Kick"_s);
    EXPECT_EQ(read.tracks[0].type, 2);
    EXPECT_EQ(read.tracks[0].color, u"#ff112233"_s);
    EXPECT_EQ(read.tracks[0].id, u"t1"_s);
    // An absent colour and a null id end up the same, as no value.
    EXPECT_EQ(read.tracks[1].color, std::nullopt);
    EXPECT_EQ(read.tracks[1].id, std::nullopt);
    // One track without a name fails the whole answer; the track is not skipped.
    EXPECT_EQ(failureOf([] { SelectedTracksAnswer::fromJson(nlohmann::json::parse(R"({"tracks": [{"type": 2}]})")); }),
              R"(type error in the selected tracks: "name" is not text)");
}

} // namespace
} // namespace kavrin
