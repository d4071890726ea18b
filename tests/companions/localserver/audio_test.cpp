/*
 * Asks a local server over HTTP about sound files written on the spot, and compares its answers
 * with numbers known from the samples. The fixture puts the files in a temporary folder and sends
 * their paths to two endpoints: /instrument, for the file's facts, silence and damage, and /wave,
 * for its peaks. Two helpers take MP3 data apart, so that a stream can be tested whose length no
 * header states. gtest builds the fixture anew for each test, so tests may reuse file names.
 */
#include "local_server_fixture.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::json;
using test::encoded;
using test::jsonOf;

// Three seconds of a mono tone as a constant-bit-rate MP3 from libsndfile's own encoder; false where
// this libsndfile can't write MP3.
bool writeMp3Tone(const std::string &path) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    // The check looks at rate and channels as well as the format, so it comes after these are
    // filled in.
    if (sf_format_check(&info) == SF_FALSE) {
        return false;
    }
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    // Set before the first sample goes in, so that one mode holds for the whole stream.
    int constant = SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &constant, sizeof(constant));
    std::vector<float> tone(3 * 44100);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        // A step of 0.05 radians per sample at 44100 Hz is a tone of about 351 Hz.
        tone[i] = 0.3F * static_cast<float>(std::sin(static_cast<double>(i) * 0.05));
    }
    // This call counts frames, not samples. The two are equal only because the tone is mono; with
    // more channels the size would have to be divided.
    sf_writef_float(file, tone.data(), static_cast<sf_count_t>(tone.size()));
    // Closing finishes the encoder's output, so the file may be read only after this.
    sf_close(file);
    return true;
}

// Zero bytes are kept, since the string is built from a range and not from a C string. A file that
// can't be opened gives an empty string.
std::string bytesOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The length of the MPEG-1 Layer III frame whose header starts `bytes`.
std::size_t mpegFrameLength(const std::string &bytes) {
    // The tables end at index 14 and index 2, so `bytes` must start with a real frame header.
    static constexpr int kBitRates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kSampleRates[] = {44100, 48000, 32000};
    // Unsigned, so that a byte above 127 can't turn into a negative index. `at` throws if there
    // are fewer than three bytes.
    const auto third = static_cast<unsigned char>(bytes.at(2));
    const int bitRate = kBitRates[third >> 4] * 1000;
    const int sampleRate = kSampleRates[(third >> 2) & 3];
    // The division drops the fraction and the padding bit adds one byte. A third byte of 0x90
    // selects 128 kbit/s and 44100 Hz without padding: 144 * 128000 / 44100 gives 417; with 0x92
    // it is 418.
    return static_cast<std::size_t>(144 * bitRate / sampleRate + ((third >> 1) & 1));
}

class Audio : public ::testing::Test {
protected:
    std::string path(const char *name) { return folder.filePath(QString::fromUtf8(name)).toStdString(); }

    // The repetition stays empty because these tests look at the sound, not at the name.
    json instrument(const std::string &file) {
        auto client = server.client();
        return jsonOf(client.Get("/instrument?filename=" + encoded(file) + "&repetition="));
    }

    // Hands back the raw result, not JSON, because some callers check the status of a refusal.
    // They must test the result itself first: a request that failed has no response to look into.
    httplib::Result wave(const std::string &file, int points) {
        auto client = server.client();
        return client.Get("/wave?filename=" + encoded(file) + "&num_points=" + std::to_string(points));
    }

    // Members are destroyed in reverse order, so the server object goes before the folder whose
    // files it reads.
    QTemporaryDir folder;
    test::LocalServerProcess server;
};

// Every row lasts exactly 0.5 seconds, because each sample rate is even and half of it is a whole
// number of frames. That includes the MP3, so the encoder's padding must not show in the length.
TEST_F(Audio, ReportsTheFactsOfEachFormat) {
    struct {
        const char *name;
        int format;
        int channels;
        int sampleRate;
        int bitDepth;
    } const cases[] = {
        {"mono16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 16},
        {"stereo24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, 24},
        {"eight.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, 22050, 8},
        {"int32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 96000, 32},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, 32},
        {"aiff16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 44100, 16},
        {"flac24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 48000, 24},
        // A lossy file has no bit depth: none is reported (0 here).
        {"lossy.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 2, 44100, 0},
    };
    for (const auto &c : cases) {
        // Half a second of a quiet ramp: sound only from the middle on.
        const int frames = c.sampleRate / 2;
        // Samples are interleaved: stereo24.wav has 24000 frames and so 48000 values.
        std::vector<float> samples(static_cast<std::size_t>(frames * c.channels), 0.0F);
        // The first half stays zero, so a silence check that stopped after the opening frames
        // would fail here.
        for (std::size_t i = samples.size() / 2; i < samples.size(); ++i) {
            samples[i] = 0.1F;
        }
        test::writeSound(path(c.name), c.format, c.channels, c.sampleRate, samples);

        const json answer = instrument(path(c.name));
        EXPECT_EQ(answer["corrupted"], false) << c.name;
        const json &info = answer["info"];
        EXPECT_DOUBLE_EQ(info["duration"].get<double>(), 0.5) << c.name;
        EXPECT_EQ(info["channels"], c.channels) << c.name;
        EXPECT_EQ(info["sample_rate"], c.sampleRate) << c.name;
        // Asked with `contains`, since `info` is const and [] must not be used on a const object
        // for a key it lacks.
        if (c.bitDepth == 0) {
            EXPECT_FALSE(info.contains("bit_depth")) << c.name;
        } else {
            EXPECT_EQ(info["bit_depth"], c.bitDepth) << c.name;
        }
        // Silence is answered as the text "True" or "False", whereas `corrupted` is a JSON
        // boolean.
        EXPECT_EQ(info["is_silence"], "False") << c.name;
    }
}

TEST_F(Audio, TellsDigitalSilenceFromTheQuietestSound) {
    std::vector<float> silence(48000 * 2, 0.0F);
    test::writeSound(path("silent.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, silence);
    EXPECT_EQ(instrument(path("silent.wav"))["info"]["is_silence"], "True");

    // One least significant bit of 24-bit audio in the very last frame.
    std::vector<float> almost = silence;
    // 8388608 is 2 to the power of 23, so this is stored as the value 1. It sits in the right
    // channel of the last frame: the scan has to cover both channels to the end, with no threshold
    // and no rounding to 16 bits.
    almost.back() = 1.0F / 8388608.0F;
    test::writeSound(path("almost.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, almost);
    EXPECT_EQ(instrument(path("almost.wav"))["info"]["is_silence"], "False");
}

TEST_F(Audio, ReportsUnreadableAndTruncatedFilesAsCorrupted) {
    std::vector<float> tone(48000 * 2, 0.5F);
    test::writeSound(path("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000, tone);
    std::filesystem::copy_file(path("whole.wav"), path("cut in header.wav"));
    // With the format chunk first, 30 bytes end inside it: 12 for the RIFF header, 8 for the
    // chunk's header and 10 of its content.
    std::filesystem::resize_file(path("cut in header.wav"), 30);
    std::filesystem::copy_file(path("whole.wav"), path("cut in data.wav"));
    // Here the header survives and promises 96000 samples of 3 bytes, 288000 in all, of which
    // about half are left. The damage shows only when the promise is held against what is there.
    std::filesystem::resize_file(path("cut in data.wav"), std::filesystem::file_size(path("whole.wav")) / 2);
    test::writeSound(path("whole.aiff"), SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 48000, tone);
    std::filesystem::copy_file(path("whole.aiff"), path("cut.aiff"));
    std::filesystem::resize_file(path("cut.aiff"), std::filesystem::file_size(path("whole.aiff")) / 2);
    test::writeSound(path("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000, tone);
    std::filesystem::copy_file(path("whole.flac"), path("cut.flac"));
    std::filesystem::resize_file(path("cut.flac"), std::filesystem::file_size(path("whole.flac")) / 2);
    {
        // The enclosing block closes the stream, so the text is on disk before the server is
        // asked.
        std::ofstream text(path("notes.wav"));
        text << "not audio at all";
    }

    // The controls: the uncut files must pass, or the failures below would prove nothing about the
    // cuts.
    EXPECT_EQ(instrument(path("whole.wav"))["corrupted"], false);
    EXPECT_EQ(instrument(path("whole.aiff"))["corrupted"], false);
    for (const char *name : {"cut in header.wav", "cut in data.wav", "cut.aiff", "cut.flac", "notes.wav"}) {
        const json answer = instrument(path(name));
        EXPECT_EQ(answer["corrupted"], true) << name;
        EXPECT_EQ(answer["info"], json::object()) << name;
        // 100 is a valid count, so the 422 is about the file; a bad count is answered with 400.
        const auto peaks = wave(path(name), 100);
        ASSERT_TRUE(peaks) << name;
        EXPECT_EQ(peaks->status, 422) << name;
    }
}

TEST_F(Audio, GivesTheSignedLoudestSampleOfEachBucketOverAllChannels) {
    // Eight stereo frames; in four buckets of two frames the loudest sample is on either channel.
    const std::vector<float> samples{0.1F, 0.0F,  -0.5F, 0.4F, 0.2F, -0.6F, 0.0F, 0.0F,
                                     0.0F, 0.25F, 0.3F,  0.0F, 0.0F, 0.0F,  0.0F, -0.7F};
    test::writeSound(path("peaks.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, samples);

    // The buckets take -0.5 from the left, -0.6 from the right, 0.3 from the left and -0.7 from
    // the right. The comparison is exact, so the answer must carry the short decimals: -0.6F
    // widened to a double would read -0.60000002 and not match.
    EXPECT_EQ(jsonOf(wave(path("peaks.wav"), 4))["wave"], json::parse("[-0.5, -0.6, 0.3, -0.7]"));
    EXPECT_EQ(jsonOf(wave(path("peaks.wav"), 1))["wave"], json::parse("[-0.7]"));
    // More points than frames: each frame stands for as many points as it covers.
    EXPECT_EQ(jsonOf(wave(path("peaks.wav"), 16))["wave"].size(), 16U);
    // Sixteen points over eight frames make two per frame, so points 2 and 3 both show frame 1,
    // whose loudest sample is -0.5.
    EXPECT_EQ(jsonOf(wave(path("peaks.wav"), 16))["wave"][3], -0.5);
    // Values stay decimals even when whole, as the app reads them.
    EXPECT_TRUE(jsonOf(wave(path("peaks.wav"), 4))["wave"][0].is_number_float());
}

TEST_F(Audio, ServesTheNewPeaksWhenTheFileChanges) {
    test::writeSound(path("take.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, {0.5F, 0.5F});
    // This request comes before the change, so peaks kept from it would show up as a stale 0.5
    // below.
    EXPECT_EQ(jsonOf(wave(path("take.wav"), 1))["wave"], json::parse("[0.5]"));
    std::filesystem::remove(path("take.wav"));
    test::writeSound(path("take.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, {0.25F, -0.75F, 0.0F});
    EXPECT_EQ(jsonOf(wave(path("take.wav"), 1))["wave"], json::parse("[-0.75]"));
}

TEST_F(Audio, ServesTheNewPeaksAfterASameSizeRewriteWhoseModificationTimeWasPutBack) {
    const std::string take = path("take.wav");
    test::writeSound(take, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, {0.5F, 0.5F});
    struct stat first {};
    ASSERT_EQ(::stat(take.c_str(), &first), 0);
    EXPECT_EQ(jsonOf(wave(take, 1))["wave"], json::parse("[0.5]"));

    // Rewritten in place, same size, its modification time set back as a restoring tool does.
    test::writeSound(take, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, {0.25F, -0.75F});
    // utimensat expects the access time first and the modification time second.
    const timespec times[2] = {first.st_atim, first.st_mtim};
    struct stat now {};
    // The change time moves on with the file system's clock tick; setting the times again moves it.
    do {
        // Each call stamps a new change time, and the loop ends once it differs from the first. A
        // failing call ends the test, as ASSERT returns from it, so the loop can't spin on an
        // error.
        ASSERT_EQ(::utimensat(AT_FDCWD, take.c_str(), times, 0), 0);
        ASSERT_EQ(::stat(take.c_str(), &now), 0);
    } while (now.st_ctim.tv_sec == first.st_ctim.tv_sec && now.st_ctim.tv_nsec == first.st_ctim.tv_nsec);
    // Inode and size must be as before, or the server could notice the rewrite by them and the
    // test would no longer be about the change time.
    ASSERT_EQ(now.st_ino, first.st_ino);
    ASSERT_EQ(now.st_size, first.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

    EXPECT_EQ(jsonOf(wave(take, 1))["wave"], json::parse("[-0.75]"));
}

// Without the encoder's info frame an MP3's length is the decoder's guess: from the bit rate and the
// file's size, counting a tag in front as audio. Such files are whole and say so, with the length
// that decoded.
TEST_F(Audio, JudgesAnMp3ByWhatDecodesNotByTheGuessedLength) {
    if (!writeMp3Tone(path("fresh.mp3"))) {
        GTEST_SKIP() << "this libsndfile writes no MP3 (built without LAME)";
    }
    const std::string fresh = bytesOf(path("fresh.mp3"));
    ASSERT_NE(fresh.find("Info"), std::string::npos) << "the encoder's info frame comes first";
    // Exactly the first frame goes, so that the rest starts at the next frame's header.
    const std::string stream = fresh.substr(mpegFrameLength(fresh));
    // The length 10 is needed because the literal holds zero bytes. An ID3v2 size has seven bits
    // per byte, so the final 0x20 0x00 means 32 * 128 = 4096, the 0x1000 bytes appended next;
    // change both together.
    std::string tag("ID3\x03\x00\x00\x00\x00\x20\x00", 10);
    tag.append(0x1000, '\0');
    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"info.mp3", fresh},
        {"plain stream.mp3", stream},
        {"tagged.mp3", tag + stream},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(path(c.name), std::ios::binary);
            out << c.bytes;
        }
        const json answer = instrument(path(c.name));
        EXPECT_EQ(answer["corrupted"], false);
        const json &info = answer["info"];
        ASSERT_TRUE(info.is_object()) << answer.dump();
        EXPECT_EQ(info["channels"], 1);
        EXPECT_EQ(info["sample_rate"], 44100);
        // Three seconds, and without the info frame the encoder's delay and padding (a frame or two).
        EXPECT_GE(info["duration"].get<double>(), 3.0);
        // Two frames of 1152 samples add about 0.05 seconds. Counting the tag as audio would add
        // at least 0.102, as 4096 bytes last that long even at 320 kbit/s, so that mistake breaks
        // this limit.
        EXPECT_LT(info["duration"].get<double>(), 3.1);
        EXPECT_EQ(info["is_silence"], "False");
        const auto peaks = wave(path(c.name), 50);
        ASSERT_TRUE(peaks);
        EXPECT_EQ(peaks->status, 200);
        EXPECT_EQ(jsonOf(peaks)["wave"].size(), 50U);
    }
}

TEST_F(Audio, RefusesAWaveRequestWithoutAUsablePointCount) {
    // The file is sound, so a 400 can only come from the count.
    test::writeSound(path("a.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, {0.5F});
    auto client = server.client();
    for (const char *points : {"", "0", "-3", "ten", "1e3", "2000000"}) {
        // Built by hand because `wave` takes an int and couldn't send an empty or non-numeric
        // count.
        const auto result = client.Get("/wave?filename=" + encoded(path("a.wav")) + "&num_points=" + points);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 400) << points;
    }
}

} // namespace
} // namespace kavrin
