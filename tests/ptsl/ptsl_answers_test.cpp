/*
 * Checks how PTSL answers are read: an error text into whether it is fatal, the message to show
 * and the error types it names, and a track list into the names of the online tracks. An error
 * text that isn't JSON counts as no error, while an answer without a track list throws.
 */
#include "ptsl/ptsl_error_answer.h"
#include "ptsl/ptsl_errors.h"
#include "ptsl/ptsl_tracks.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(PtslErrorAnswer, FatalEntriesTheirMessageAndTypes) {
    const struct {
        const char *name;
        const char *raw;
        // An entry is fatal unless is_warning is really true, so a missing flag or the text "yes"
        // makes it fatal. So does an errors value that is an object, but not null.
        bool fatal;
        // Trimmed at both ends, and empty when no fatal entry has a message. It needn't come from
        // the entry that names the type: in the third case one entry gives PT_NoOpenedSession and
        // the next "No session".
        QString refusal;
        bool noSession;
    } cases[] = {
        {"a refusal with a path that holds quotes",
         R"({"errors": [{"command_error_type": "PT_UnknownError", "command_error_message": " Could not open \"/S/a.ptx\" ",
             "is_warning": false}]})",
         true, uR"(Could not open "/S/a.ptx")"_s, false},
        {"warnings only", R"({"errors": [{"command_error_message": "slow", "is_warning": true}]})", false, {}, false},
        {"the first fatal entry that has a message",
         R"({"errors": [{"command_error_message": "w", "is_warning": true}, {"command_error_type": "PT_NoOpenedSession"},
             {"command_error_message": "No session"}]})",
         true, u"No session"_s, true},
        {"values of other types read as absent",
         R"({"errors": [7, {"command_error_type": 3, "command_error_message": [], "is_warning": "yes"}]})", true, {},
         false},
        {"errors in a shape that can't be read", R"({"errors": {"command_error_type": "PT_NoOpenedSession"}})", true, {},
         false},
        {"no errors", R"({"errors": null})", false, {}, false},
        {"garbage", "<html>", false, {}, false},
        {"blank", "  ", false, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const PtslErrorAnswer answer = PtslErrorAnswer::fromText(c.raw);
        EXPECT_EQ(answer.isFatal(), c.fatal);
        EXPECT_EQ(answer.refusal(), c.refusal);
        EXPECT_EQ(answer.names("PT_NoOpenedSession"), c.noSession);
    }
}

TEST(PtslTrackList, OnlineTrackNames) {
    const auto answer = nlohmann::ordered_json::parse(R"({"track_list": [
        {"name": "Kick", "track_attributes": {"is_online": true, "is_hidden": "SetExplicitly"}},
        {"name": "Bus", "track_attributes": {"is_online": false}},
        {"name": "Vox"},
        {"name": 5, "track_attributes": {"is_online": true}},
        "garbage",
        {"name": "Keys", "track_attributes": {"is_online": true}}]})");
    // "Bus" is offline, "Vox" has no attributes, 5 is no name and the bare string is no track;
    // each is left out without losing the rest.
    EXPECT_EQ(ptslOnlineTrackNamesOf(answer), (QStringList{u"Kick"_s, u"Keys"_s}));
    // A missing list must not pass for a session with no track online.
    EXPECT_THROW(ptslOnlineTrackNamesOf(nlohmann::ordered_json::parse(R"({"tracks": []})")), PtslFormatError);
}

} // namespace
} // namespace kavrin
