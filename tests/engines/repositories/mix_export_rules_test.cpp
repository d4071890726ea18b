/*
 * Checks the rules that turn export settings into a Pro Tools mix export: the JSON request body,
 * the sources taken from a route, the file names with their format suffixes, the path where the
 * file should appear and the remaining time read from bounce text. The rules share their values: a
 * format entry and a location become options, which feed both the request body and the predicted
 * path, while names are joined and clamped before they reach that path. Nothing is sent anywhere;
 * the tests are tables of inputs and expected results.
 */
#include "engines/repositories/mix_export_rules.h"

#include "base/async/errors.h"
#include "base/utils/format_suffix.h"
#include "base/utils/name_utils.h"
#include "engines/repositories/ptsl_repository.h"
#include "models/export/export_data_model.h"
#include "models/export/location_model.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// False means not the session folder; an empty directory is passed on as it is, which is how a
// custom folder left empty is made.
LocationModel customFolder(const QString &directory) { return LocationModel{false, directory}; }

TEST(MixExportRules, BuildsTheExportMixBody) {
    const LocationModel sessionFolder{true, QString()};
    struct Case {
        const char *name;
        MixFormatEntry format;
        std::optional<LocationModel> location;
        Channel channel;
        bool offline;
        const char *body;
    };
    // A custom folder gets a trailing slash, and the start-up volume is dropped from it:
    // /Volumes/Macintosh HD/Users/a/Prints becomes /Users/a/Prints/, while /Volumes/Data/Prints
    // keeps its volume. A depth or rate outside the supported ones, such as 8 bits at 32000,
    // becomes null and does not fail. The MP3 rows alone add audio_encoding_options, where high,
    // medium and low give 320, 192 and 128 kbps; high and medium share the highest quality.
    const Case cases[] = {
        {"wav 24/48 stereo, session folder", formatEntry(AudioFormat::wav, 24, 48000), sessionFolder, Channel::stereo, true,
         R"({"file_name":"Mix","file_type":"EM_WAV","location_info":{"file_destination":"EM_FD_SessionFolder","directory":null,"import_after_bounce":"TB_False"},"audio_info":{"export_format":"EF_Interleaved","bit_depth":"Bit24","sample_rate":"SR_48000","pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},"video_info":{"include_video":"TB_False"},"offline_bounce":"TB_True","mix_source_list":[{"source_type":"Output","name":"Main"}]})"},
        {"aiff 16/44.1 mono, custom folder without the start-up volume",
         formatEntry(AudioFormat::aiff, 16, 44100), customFolder(u"/Volumes/Macintosh HD/Users/a/Prints"_s), Channel::mono, false,
         R"({"file_name":"Mix","file_type":"EM_AIFF","location_info":{"file_destination":"EM_FD_Directory","directory":"/Users/a/Prints/","import_after_bounce":"TB_False"},"audio_info":{"export_format":"EF_Mono","bit_depth":"Bit16","sample_rate":"SR_44100","pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},"video_info":{"include_video":"TB_False"},"offline_bounce":"TB_False","mix_source_list":[{"source_type":"Output","name":"Main"}]})"},
        {"32-bit float at 192k on another volume", formatEntry(AudioFormat::wav, 32, 192000), customFolder(u"/Volumes/Data/Prints"_s),
         Channel::stereo, true,
         R"({"file_name":"Mix","file_type":"EM_WAV","location_info":{"file_destination":"EM_FD_Directory","directory":"/Volumes/Data/Prints/","import_after_bounce":"TB_False"},"audio_info":{"export_format":"EF_Interleaved","bit_depth":"Bit32Float","sample_rate":"SR_192000","pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},"video_info":{"include_video":"TB_False"},"offline_bounce":"TB_True","mix_source_list":[{"source_type":"Output","name":"Main"}]})"},
        {"unsupported rate and depth go out as null", formatEntry(AudioFormat::wav, 8, 32000), sessionFolder, Channel::stereo, true,
         R"({"file_name":"Mix","file_type":"EM_WAV","location_info":{"file_destination":"EM_FD_SessionFolder","directory":null,"import_after_bounce":"TB_False"},"audio_info":{"export_format":"EF_Interleaved","bit_depth":null,"sample_rate":null,"pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},"video_info":{"include_video":"TB_False"},"offline_bounce":"TB_True","mix_source_list":[{"source_type":"Output","name":"Main"}]})"},
        {"mp3 high", formatEntry(AudioFormat::mp3, 16, 44100, MP3Quality::high), sessionFolder, Channel::stereo, true,
         R"({"file_name":"Mix","file_type":"EM_MP3","location_info":{"file_destination":"EM_FD_SessionFolder","directory":null,"import_after_bounce":"TB_False"},"audio_info":{"export_format":"EF_Interleaved","bit_depth":"Bit16","sample_rate":"SR_44100","pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},"video_info":{"include_video":"TB_False"},"audio_encoding_options":{"encoding_options_mp3":{"bit_rate":"MP3EOCBRate_320kbps","quality":"MP3EOQuality_Highest"}},"offline_bounce":"TB_True","mix_source_list":[{"source_type":"Output","name":"Main"}]})"},
        {"mp3 medium", formatEntry(AudioFormat::mp3, 16, 88200, MP3Quality::medium), sessionFolder, Channel::stereo, true,
         R"({"file_name":"Mix","file_type":"EM_MP3","location_info":{"file_destination":"EM_FD_SessionFolder","directory":null,"import_after_bounce":"TB_False"},"audio_info":{"export_format":"EF_Interleaved","bit_depth":"Bit16","sample_rate":"SR_88200","pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},"video_info":{"include_video":"TB_False"},"audio_encoding_options":{"encoding_options_mp3":{"bit_rate":"MP3EOCBRate_192kbps","quality":"MP3EOQuality_Highest"}},"offline_bounce":"TB_True","mix_source_list":[{"source_type":"Output","name":"Main"}]})"},
        {"mp3 low", formatEntry(AudioFormat::mp3, 16, 96000, MP3Quality::low), sessionFolder, Channel::stereo, true,
         R"({"file_name":"Mix","file_type":"EM_MP3","location_info":{"file_destination":"EM_FD_SessionFolder","directory":null,"import_after_bounce":"TB_False"},"audio_info":{"export_format":"EF_Interleaved","bit_depth":"Bit16","sample_rate":"SR_96000","pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},"video_info":{"include_video":"TB_False"},"audio_encoding_options":{"encoding_options_mp3":{"bit_rate":"MP3EOCBRate_128kbps","quality":"MP3EOQuality_Low"}},"offline_bounce":"TB_True","mix_source_list":[{"source_type":"Output","name":"Main"}]})"},
        {"no location: a directory export without a directory", formatEntry(AudioFormat::wav, 24, 176400), std::nullopt,
         Channel::stereo, true,
         R"({"file_name":"Mix","file_type":"EM_WAV","location_info":{"file_destination":"EM_FD_Directory","directory":null,"import_after_bounce":"TB_False"},"audio_info":{"export_format":"EF_Interleaved","bit_depth":"Bit24","sample_rate":"SR_176400","pad_to_frame_boundary":"TB_False","delivery_format":"EM_DF_SingleFile"},"video_info":{"include_video":"TB_False"},"offline_bounce":"TB_True","mix_source_list":[{"source_type":"Output","name":"Main"}]})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MixExportOptions options = mixExportOptions(c.location, c.format);
        // mixExportOptions isn't given the channel, so the format is set afterwards: stereo gives
        // EF_Interleaved and mono EF_Mono.
        options.exportFormat = exportFormatFor(c.channel);
        const Json body = exportMixBody(u"Mix"_s, {"Output", u"Main"_s}, options, c.offline);
        // Json here is the ordered kind, so the two dumps match only if the keys also come in the
        // same order; parsing the expected text first takes its spacing out of the comparison.
        EXPECT_EQ(body.dump(), Json::parse(c.body).dump());
    }
}

// The type in the route picks the source: bus becomes Bus, out becomes Output, and in, a missing
// type or no route gives no source at all. A status in front of the name is dropped, so Active.
// Bus 1-2 is sent as Bus 1-2.
TEST(MixExportRules, MixSourceComesFromTheRouteOutput) {
    const struct {
        std::optional<RouteOutput> route;
        std::vector<std::string> types;
        QStringList names;
    } cases[] = {
        {RouteOutput{u"Active. Bus 1-2"_s, u"bus"_s}, {"Bus"}, {u"Bus 1-2"_s}},
        {RouteOutput{u"Main"_s, u"out"_s}, {"Output"}, {u"Main"_s}},
        {RouteOutput{u"Main"_s, u"in"_s}, {}, {}},
        {RouteOutput{u"Main"_s, std::nullopt}, {}, {}},
        {std::nullopt, {}, {}},
    };
    for (const auto &c : cases) {
        const std::vector<MixSource> sources = mixSourcesFor(c.route);
        // Must stop here on a mismatch, since the loop indexes the expected lists by the sources'
        // count.
        ASSERT_EQ(sources.size(), c.types.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            EXPECT_EQ(sources[i].sourceType, c.types[i]);
            EXPECT_EQ(sources[i].name, c.names[int(i)]);
        }
    }
}

TEST(MixExportRules, NamesFilesWithTheFormatSuffix) {
    // The rate is written in thousands with one decimal and a dash for the decimal point, so 44100
    // gives 44-1k; 22050 is 22.05 and rounds to 22-1k. A whole number drops the decimal, as 48k
    // does, and 500 stays as it is.
    const struct {
        int rate;
        int bits;
        const char *suffix;
    } suffixes[] = {{44100, 24, "44-1k@24"}, {48000, 16, "48k@16"}, {96000, 32, "96k@32"},
                    {88200, 24, "88-2k@24"}, {500, 16, "500@16"}, {22050, 16, "22-1k@16"}};
    for (const auto &c : suffixes) {
        EXPECT_EQ(generateFormatSuffix(c.rate, c.bits), QString::fromLatin1(c.suffix)) << c.rate;
    }

    // The first format is 44100 and later ones 48000, all at 24 bits. The settings' own rate of
    // 96000 matches neither, so a suffix taken from the wrong place would show. With no formats
    // listed, the single entry comes from the settings themselves.
    const auto settingsWith = [](bool usePrefix, int formats) {
        auto settings = ExportDataModel::create();
        settings->usePrefixSampleRate = usePrefix;
        settings->sampleRate = 96000;
        for (int i = 0; i < formats; ++i) {
            MultipleAudioFormatModel::Args args;
            args.sampleRate = i == 0 ? 44100 : 48000;
            args.bitDepth = 24;
            settings->multipleAudioFormats.push_back(MultipleAudioFormatModel::create(args));
        }
        return settings;
    };
    const struct {
        const char *name;
        bool usePrefix;
        int formats;
        QStringList fileNames;
    } cases[] = {
        {"single format from the settings, no suffix", false, 0, {u"Mix_Print 1"_s}},
        {"first format plain, the rest suffixed", false, 2, {u"Mix_Print 1"_s, u"Mix_Print 1_48k@24"_s}},
        {"every format suffixed", true, 2, {u"Mix_Print 1_44-1k@24"_s, u"Mix_Print 1_48k@24"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto settings = settingsWith(c.usePrefix, c.formats);
        QStringList names;
        for (const MixFormatEntry &entry : mixFormatEntries(*settings)) {
            // An empty suffix adds no part and no underscore, so the plain entry gives Mix_Print 1
            // and the suffixed one Mix_Print 1_48k@24.
            names << clampBounceName(joinNameParts({u"Mix"_s, u"Print 1"_s, entry.suffix}), entry.suffix);
        }
        EXPECT_EQ(names, c.fileNames);
    }
}

TEST(MixExportRules, PredictsWhereProToolsWritesAndNeverLeavesTheFolder) {
    const MixFormatEntry wav = formatEntry(AudioFormat::wav, 24, 48000);
    // Session exports go to Bounced Files beside the session file, so /Sessions/Song/Song.ptx
    // gives /Sessions/Song/Bounced Files. A missing or empty custom folder, or a name that would
    // step out of the folder, throws and yields no path.
    const struct {
        const char *name;
        std::optional<LocationModel> location;
        QString bounceName;
        AudioFormat format;
        QString path;  // empty: fails
    } cases[] = {
        {"session folder", LocationModel{true, {}}, u"Mix_Print"_s, AudioFormat::wav,
         u"/Sessions/Song/Bounced Files/Mix_Print.wav"_s},
        {"custom folder on the start-up disk", customFolder(u"/Volumes/Macintosh HD/Users/a/Prints"_s), u"Mix"_s,
         AudioFormat::aiff, u"/Users/a/Prints/Mix.aiff"_s},
        {"mp3", customFolder(u"/Users/a"_s), u"Mix"_s, AudioFormat::mp3, u"/Users/a/Mix.mp3"_s},
        {"no location", std::nullopt, u"Mix"_s, AudioFormat::wav, {}},
        {"custom folder left empty", customFolder(QString()), u"Mix"_s, AudioFormat::wav, {}},
        {"a name that is a folder step", LocationModel{true, {}}, u".."_s, AudioFormat::wav, {}},
        {"a name with a separator", LocationModel{true, {}}, u"../Mix"_s, AudioFormat::wav, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The options are built from the WAV entry in each case; the extension follows the format
        // passed to predictedBouncePath, so the AIFF case still ends in .aiff.
        const MixExportOptions options = mixExportOptions(c.location, wav);
        if (c.path.isEmpty()) {
            EXPECT_THROW(predictedBouncePath(options, u"/Sessions/Song/Song.ptx"_s, c.bounceName, c.format),
                         Failure);
        } else {
            EXPECT_EQ(predictedBouncePath(options, u"/Sessions/Song/Song.ptx"_s, c.bounceName, c.format), c.path);
        }
    }
    // Names from the user never reach another folder.
    for (const QString &part : {u"../../etc"_s, u"a/b"_s, u"x:y"_s, u"/"_s}) {
        // Track/1 puts a separator into each name, also when the varying part has none, as with
        // x:y.
        const QString name = clampBounceName(joinNameParts({u"Mix"_s, part, u"Track/1"_s}), QString());
        // The session path may be empty here because a custom folder doesn't use it.
        const QString path = predictedBouncePath(mixExportOptions(customFolder(u"/Users/a/Prints"_s), wav),
                                                 {}, name, AudioFormat::wav);
        EXPECT_TRUE(path.startsWith(u"/Users/a/Prints/"_s)) << path.toStdString();
        // /Users/a/Prints/ is 16 characters long, so what is left is the file name, and a slash in
        // it would mean a subfolder.
        EXPECT_FALSE(path.mid(16).contains(u'/')) << path.toStdString();
    }
}

TEST(MixExportRules, ReadsTheBounceCountdown) {
    // Two numbers are minutes and seconds, three add hours: 1:02:03 is 3600 + 120 + 3 = 3723, and
    // 12:3 with a single-digit second is 720 + 3 = 723. A countdown at 0:00 gives 0, which differs
    // from no value when the text holds no time.
    const struct {
        const char *text;
        std::optional<int> seconds;
    } cases[] = {
        {" Bouncing Time Remaining 1:02:03", 3723},
        {" Time Remaining: 4:05", 245},
        {"0:00", 0},
        {"12:3", 723},
        {"Bouncing", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PTSLRepository::parseBounceRemainingSeconds(QString::fromLatin1(c.text)), c.seconds) << c.text;
    }
}

} // namespace
} // namespace kavrin
