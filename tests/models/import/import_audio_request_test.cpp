/*
 * Pins the JSON shape and the enum spellings of the audio import request and its response. The
 * JSON tests build a value in place, call toJson and compare the keys as an ordered list, so a key
 * that moves fails like one that is missing. The enum test runs the rename options through a table
 * of their text forms and back.
 */
#include "models/import/import_audio_request.h"

#include "../model_test_support.h"

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(ImportAudioRequest, WritesSnakeCaseKeysInOrder) {
    const ImportAudioRequest request{
        .trackPaths = {{u"/a/Kick.wav"_s, u"Kick.wav"_s, u"Kick"_s}},
        .outputRoute = u"Drums"_s,
        .keepFilename = true,
        .selectTrack = true,
        .renameOption = RenameOption::renameClipAndFile,
        .audioOperation = AudioOperation::convertAudio,
        .color = u"1_5"_s,
    };
    const Json j = request.toJson();
    EXPECT_EQ(test::keysOf(j), (std::vector<std::string>{"track_paths", "output_route", "keep_filename",
                                                         "select_track", "rename_option", "audio_operation",
                                                         "color"}));
    EXPECT_EQ(test::keysOf(j["track_paths"][0]), (std::vector<std::string>{"path", "file_name", "name"}));
    // The two enums are written in different ways: the rename option as a digit held in text, so
    // renameClipAndFile gives "3" and not the number 3, and the audio operation as its enumerator
    // name.
    EXPECT_EQ(j["rename_option"], "3");
    EXPECT_EQ(j["audio_operation"], "convertAudio");
    // A route that was not set reads as null, not as empty text.
    EXPECT_TRUE(ImportAudioRequest{}.toJson()["output_route"].is_null());
}

TEST(ImportAudioRequest, EnumTextsAndPtslNames) {
    const struct {
        RenameOption option;
        QString text;
        QString textForm;
    } options[] = {
        {RenameOption::noRename, u"1"_s, u"RenameOption.noRename"_s},
        {RenameOption::renameClip, u"2"_s, u"RenameOption.renameClip"_s},
        {RenameOption::renameClipAndFile, u"3"_s, u"RenameOption.renameClipAndFile"_s},
    };
    for (const auto &c : options) {
        EXPECT_EQ(renameOptionText(c.option), c.text);
        EXPECT_EQ(enumText(c.option), c.textForm);
        EXPECT_EQ(renameOptionFromText(c.text), c.option);
    }
    // A digit outside the table gives no value instead of falling back to an option.
    EXPECT_EQ(renameOptionFromText(u"4"_s), std::nullopt);
    EXPECT_EQ(audioOperationPtslName(AudioOperation::addAudio), u"AddAudio"_s);
    EXPECT_EQ(audioOperationPtslName(AudioOperation::copyAudio), u"CopyAudio"_s);
    EXPECT_EQ(audioOperationPtslName(AudioOperation::convertAudio), u"ConvertAudio"_s);
    EXPECT_EQ(enumText(AudioOperation::copyAudio), u"AudioOperation.copyAudio"_s);
}

TEST(ImportAudioResponse, WritesRenamedTracksSuccessAndError) {
    const ImportAudioResponse response{.renamed = {{u"Kick"_s, u"Kick.1"_s, u"/stems/Kick.wav"_s}}, .success = false, .error = u"boom"_s};
    const Json j = response.toJson();
    EXPECT_EQ(test::keysOf(j), (std::vector<std::string>{"renamed", "success", "error"}));
    // The third value of a renamed entry, here /stems/Kick.wav, is held by the response but left
    // out of its JSON.
    EXPECT_EQ(test::keysOf(j["renamed"][0]), (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(j["renamed"][0]["new"], "Kick.1");
    EXPECT_EQ(j["error"], "boom");
    EXPECT_TRUE(ImportAudioResponse{.success = true}.toJson()["error"].is_null());
}

} // namespace
} // namespace kavrin
