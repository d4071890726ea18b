// Files a hostile or careless program may hand the local server: headers that claim more than the
// file holds, sparse giants, channel floods, names that aren't UTF-8, samples that aren't numbers,
// and a path that turns into a FIFO after it was checked.

#include "audio_facts.h"
#include "local_server.h"
#include "local_server_fixture.h"
#include "request_guard.h"
#include "sound_file.h"
#include "wave_peaks.h"

#include <sndfile.h>

#include <QTemporaryDir>

#include <atomic>
#include <bit>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace localserver;
using nlohmann::json;
using test::jsonOf;

// A query value with every byte escaped as it is, so names that aren't UTF-8 reach the server.
std::string rawEncoded(const std::string &value) { return httplib::detail::encode_query_param(value); }

void patch(const std::string &path, std::streamoff offset, const std::vector<unsigned char> &bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Counts the times a decode asks whether to stop, and says yes from the given ask on.
struct CountingStop {
    std::int64_t stopAt = std::numeric_limits<std::int64_t>::max();
    std::shared_ptr<std::int64_t> asked = std::make_shared<std::int64_t>(0);
    StopTest test() const {
        return [asked = asked, stopAt = stopAt] { return ++*asked >= stopAt; };
    }
};

class HostileAudio : public ::testing::Test {
protected:
    std::string path(const std::string &name) { return folder.path().toStdString() + "/" + name; }

    std::string tone(const std::string &name, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16, int channels = 2,
                     int frames = 48000) {
        std::vector<float> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = 0.5F * std::sin(static_cast<float>(i) * 0.01F);
        }
        test::writeSound(path(name), format, channels, 48000, samples);
        return path(name);
    }

    // A FLAC of five seconds whose stream header claims 3.9 billion frames.
    std::string overclaimingFlac() {
        const std::string file = tone("claims.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 48000 * 5);
        // The 36-bit total sample count ends STREAMINFO's eighth byte group, at offset 21.
        constexpr std::uint64_t kClaimed = 3'900'000'000ULL;
        std::ifstream in(file, std::ios::binary);
        in.seekg(21);
        const auto head = static_cast<unsigned char>(in.get());
        in.close();
        patch(file, 21,
              {static_cast<unsigned char>((head & 0xF0) | ((kClaimed >> 32) & 0x0F)), static_cast<unsigned char>(kClaimed >> 24),
               static_cast<unsigned char>(kClaimed >> 16), static_cast<unsigned char>(kClaimed >> 8),
               static_cast<unsigned char>(kClaimed)});
        return file;
    }

    // A 64 GiB AU file of silence that takes almost nothing on disk: its header leaves the data
    // size open, so the length comes from the file's size.
    std::string sparseGiant() {
        const std::string file = path("giant.au");
        test::writeSound(file, SF_FORMAT_AU | SF_FORMAT_PCM_16, 2, 48000, std::vector<float>(32, 0.0F));
        patch(file, 8, {0xFF, 0xFF, 0xFF, 0xFF});
        std::filesystem::resize_file(file, std::uintmax_t{64} << 30);
        return file;
    }

    QTemporaryDir folder;
};

TEST_F(HostileAudio, ReadsAnOverclaimingFileOnlyAsFarAsItsBytesGo) {
    const std::string file = overclaimingFlac();
    {
        SF_INFO info{};
        SNDFILE *handle = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(info.frames, 3'900'000'000LL);
        sf_close(handle);
    }
    // Each read holds at most kReadSamples samples: 5 s of stereo is under ten reads, the claim
    // would be over a hundred thousand.
    const CountingStop forPeaks;
    EXPECT_THROW(summarisePeaks(file, forPeaks.test()), std::runtime_error);
    EXPECT_LT(*forPeaks.asked, 20);

    const CountingStop forFacts;
    EXPECT_TRUE(readAudioFacts(file, forFacts.test()).corrupted);
    EXPECT_LT(*forFacts.asked, 20);
}

TEST_F(HostileAudio, StopsDecodingWhenToldToAndOnlyThen) {
    const std::string giant = sparseGiant();
    // Silence has to be read to its end for both, so only the stop test ends these decodes.
    const CountingStop peaks{3};
    EXPECT_THROW(summarisePeaks(giant, peaks.test()), DecodeStopped);
    EXPECT_EQ(*peaks.asked, 3);
    const CountingStop facts{3};
    EXPECT_THROW(readAudioFacts(giant, facts.test()), DecodeStopped);
    EXPECT_EQ(*facts.asked, 3);

    // A stop that never comes leaves an ordinary file whole.
    const std::string normal = tone("normal.wav");
    EXPECT_EQ(summarisePeaks(normal).frames, 48000);
    EXPECT_FALSE(readAudioFacts(normal).corrupted);
}

TEST_F(HostileAudio, AnswersAGiantFileWithinTheDecodeBudget) {
    const std::string giant = sparseGiant();
    test::LocalServerProcess server({u"--decode-budget-ms"_s, u"1"_s});
    auto client = server.client();
    // Reading 64 GiB would take far longer than the client's five seconds.
    for (const std::string target : {"/wave?num_points=100&filename=", "/instrument?repetition=&filename=",
                                      "/instrument_refresh?filename="}) {
        const auto result = client.Get(target + test::encoded(giant));
        ASSERT_TRUE(result) << target;
        EXPECT_EQ(result->status, 503) << target;
        EXPECT_EQ(jsonOf(result)["error"], "reading the audio file took too long") << target;
    }
}

TEST_F(HostileAudio, LaysOutBlocksWithoutOverflowForAnyLength) {
    constexpr std::int64_t kMax = PeakSummary::kMaxBlocks;
    const struct {
        std::int64_t frames;
        std::int64_t blockFrames;
    } cases[] = {
        {0, 1}, {1, 1}, {kMax, 1}, {kMax + 1, 2}, {2 * kMax, 2},
        // libsndfile's "length unknown"
        {SF_COUNT_MAX, SF_COUNT_MAX / kMax + 1},
    };
    for (const auto &c : cases) {
        const std::int64_t blockFrames = PeakSummary::blockFramesFor(c.frames);
        EXPECT_EQ(blockFrames, c.blockFrames) << c.frames;
        EXPECT_LE(c.frames / blockFrames, kMax) << c.frames;
    }
}

TEST_F(HostileAudio, KeepsPeaksBoundedWhenTheLengthIsUnknown) {
    constexpr std::int64_t kMax = PeakSummary::kMaxBlocks;
    // Uneven reads, as a decoder hands them out.
    const auto feed = [](PeakBlocks &blocks, const std::vector<float> &samples) {
        const auto frames = static_cast<std::int64_t>(samples.size());
        for (std::int64_t at = 0, step = 1; at < frames; at += step, step = step * 3 % 70001 + 1) {
            blocks.add(samples.data() + at, std::min(step, frames - at));
        }
    };
    for (const std::int64_t frames : {2 * kMax, 3 * kMax + 5}) {
        std::vector<float> samples(static_cast<std::size_t>(frames));
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = std::sin(static_cast<float>(i) * 0.37F) * static_cast<float>(i % 1000) / 1000.0F;
        }
        PeakBlocks unknown(1, std::nullopt);
        feed(unknown, samples);
        const PeakSummary guessed = std::move(unknown).finish();
        EXPECT_EQ(guessed.frames, frames);
        EXPECT_LE(static_cast<std::int64_t>(guessed.blockPeaks.size()), kMax);

        // Where the doubled blocks fit the length exactly, the peaks are those of a known length.
        PeakBlocks known(1, frames);
        feed(known, samples);
        const PeakSummary exact = std::move(known).finish();
        if (exact.blockFrames == guessed.blockFrames) {
            EXPECT_EQ(guessed.blockPeaks, exact.blockPeaks) << frames;
        }
        EXPECT_EQ(peaksFromSummary(guessed, 1), peaksFromSummary(exact, 1)) << frames;
    }
}

TEST_F(HostileAudio, RefusesMoreChannelsThanAnyDawRecords) {
    test::LocalServerProcess server;
    const struct {
        int channels;
        int status;
    } cases[] = {{1, 200}, {2, 200}, {64, 200}, {65, 422}, {1024, 422}};
    for (const auto &c : cases) {
        const std::string file = tone(std::to_string(c.channels) + " channels.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                      c.channels, 64);
        for (const std::string target : {"/wave?num_points=10&filename=", "/instrument?repetition=&filename=",
                                          "/instrument_refresh?filename="}) {
            auto client = server.client();
            const auto result = client.Get(target + test::encoded(file));
            ASSERT_TRUE(result) << c.channels << target;
            EXPECT_EQ(result->status, c.status) << c.channels << target;
            if (c.status == 422) {
                EXPECT_EQ(jsonOf(result)["error"],
                          "the audio file has " + std::to_string(c.channels) + " channels; at most 64 are read");
            }
        }
    }
}

TEST_F(HostileAudio, NeverBlocksOnAPathThatTurnedIntoAFifo) {
    const std::string file = tone("swapped.wav");
    ASSERT_FALSE(checkFilePath(file).has_value());
    // Between the check and the read, another program puts a FIFO in the file's place.
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);

    ReadingCache readings;
    const std::function<void()> reads[] = {
        [&] { readings.reading(file); },
        [&] { readAudioFacts(file); },
    };
    for (const auto &read : reads) {
        auto reading = std::async(std::launch::async, [&] {
            try {
                read();
            } catch (const PathProblem &problem) {
                return problem.status;
            }
            return 0;
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open go, so the test ends and tells.
            const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
            reading.wait();
            ::close(writer);
            FAIL() << "the read waited for a writer on the FIFO";
        }
        EXPECT_EQ(reading.get(), 400);
    }
    EXPECT_EQ(readings.decodeCount(), 0U);
}

TEST_F(HostileAudio, GivesValidJsonForNamesThatAreNotUtf8) {
    const std::string file = tone("Lead Vox \xff\xfe take.wav");
    test::LocalServerProcess server;
    auto client = server.client();
    for (const std::string target : {"/instrument?repetition=&filename=", "/instrument_refresh?filename="}) {
        const auto result = client.Get(target + rawEncoded(file));
        ASSERT_TRUE(result) << target;
        EXPECT_EQ(result->status, 200) << target;
        const json answer = json::parse(result->body);
        EXPECT_EQ(answer["corrupted"], false) << target;
        EXPECT_NE(answer["name"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos) << answer["name"];
    }
    const auto wave = client.Get("/wave?num_points=10&filename=" + rawEncoded(file));
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->status, 200);
}

TEST_F(HostileAudio, ReadsSamplesThatAreNotNumbersAsSilenceAndSaysSo) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        const char *name;
        std::vector<float> samples; // mono
        json wave;                  // one point per sample
        const char *isSilence;
    } cases[] = {
        {"mixed.wav", {kNaN, -kInf, 0.5F, kInf, -0.25F, kNaN}, json::parse("[0.0, 0.0, 0.5, 0.0, -0.25, 0.0]"), "False"},
        {"only.wav", {kNaN, kInf, -kInf, kNaN}, json::parse("[0.0, 0.0, 0.0, 0.0]"), "True"},
    };
    test::LocalServerProcess server;
    for (const auto &c : cases) {
        test::writeSound(path(c.name), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, c.samples);
        auto client = server.client();
        const auto wave = client.Get("/wave?num_points=" + std::to_string(c.samples.size()) +
                                     "&filename=" + test::encoded(path(c.name)));
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->body.find("null"), std::string::npos) << c.name << ": " << wave->body;
        EXPECT_EQ(jsonOf(wave)["wave"], c.wave) << c.name;

        const json info = jsonOf(client.Get("/instrument?repetition=&filename=" + test::encoded(path(c.name))))["info"];
        EXPECT_EQ(info["is_silence"], c.isSilence) << c.name;
        EXPECT_EQ(info["non_finite_samples"], "True") << c.name;
    }
    // One that follows the first sound is reported too, in the same read or far into a long file.
    std::vector<float> late(200000, 0.25F);
    late[100000] = kInf;
    const struct {
        const char *name;
        int format;
        std::vector<float> samples;
    } afterSound[] = {
        {"right after.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, {0.5F, kNaN, 0.5F}},
        {"far after.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, late},
        {"far after double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, late},
    };
    for (const auto &c : afterSound) {
        test::writeSound(path(c.name), c.format, 1, 48000, c.samples);
        const AudioFacts facts = readAudioFacts(path(c.name));
        EXPECT_TRUE(facts.nonFiniteSamples) << c.name;
        EXPECT_FALSE(facts.corrupted) << c.name;
    }
    // A long run goes through the vector path too: one NaN among 4096 samples.
    std::vector<float> run(4096, 0.125F);
    run[1000] = kNaN;
    run[3000] = -kInf;
    test::writeSound(path("run.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, run);
    const PeakSummary summary = summarisePeaks(path("run.wav"));
    EXPECT_TRUE(summary.nonFiniteSamples);
    EXPECT_EQ(peaksFromSummary(summary, 1), std::vector<float>{0.125F});
    // An ordinary file carries no such note.
    const std::string normal = tone("normal.wav");
    EXPECT_FALSE(summarisePeaks(normal).nonFiniteSamples);
    auto client = server.client();
    EXPECT_FALSE(jsonOf(client.Get("/instrument?repetition=&filename=" + test::encoded(normal)))["info"].contains(
        "non_finite_samples"));
}

// libsndfile closes a descriptor it is handed when it refuses the file; the file's own close would
// then land on whatever took the number meanwhile.
TEST_F(HostileAudio, ARefusedFileLeavesItsDescriptorToItsOneOwner) {
    const std::string valid = tone("valid.wav");
    struct stat validStatus {};
    ASSERT_EQ(::stat(valid.c_str(), &validStatus), 0);
    const std::string wavHead = "RIFF\x24\x00\x00\x00WAVEfmt ";
    const struct {
        const char *name;
        std::string content;
    } refused[] = {
        {"text.wav", "this is a text, not audio\n"},
        {"empty.wav", ""},
        {"head only.wav", wavHead},
    };
    for (const auto &c : refused) {
        std::ofstream(path(c.name), std::ios::binary) << c.content;
        auto file = std::make_unique<OpenFile>(path(c.name));
        struct stat before {};
        ASSERT_EQ(::fstat(file->descriptor(), &before), 0) << c.name;
        {
            const SoundFile sound(*file);
            EXPECT_FALSE(sound.isOpen()) << c.name;
        }
        struct stat after {};
        ASSERT_EQ(::fstat(file->descriptor(), &after), 0) << c.name << ": closed by the refusal";
        EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
        // Takes the lowest free number: the refused file's, were it already closed.
        const int other = ::open(valid.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        file.reset();
        struct stat otherStatus {};
        EXPECT_EQ(::fstat(other, &otherStatus), 0) << c.name << ": another file's descriptor was closed";
        EXPECT_EQ(otherStatus.st_ino, validStatus.st_ino) << c.name;
        ::close(other);
        EXPECT_TRUE(readAudioFacts(path(c.name)).corrupted) << c.name;
    }
}

// The server in this process, so its decodes can be counted.
class ServerInProcess : public HostileAudio {
protected:
    void SetUp() override {
        ServerOptions options;
        options.port = 0;
        options.logRequests = false;
        options.secret = secret.secret();
        server = std::make_unique<LocalServer>(options, makeInputBackend(""));
        port = server->bind();
        serving = std::thread([this] { server->serve(); });
    }
    void TearDown() override {
        server->stop();
        serving.join();
    }
    httplib::Result get(const std::string &target) {
        httplib::Client client("127.0.0.1", port);
        return client.Get(target, {{std::string(kCompanionSecretHeader), secret.secret()}});
    }

    test::CompanionSecretFile secret;
    std::unique_ptr<LocalServer> server;
    std::thread serving;
    int port = 0;
};

TEST_F(ServerInProcess, DecodesAFileOnceForTheAppsReadsOfIt) {
    const std::string file = test::encoded(tone("Kick.wav"));
    // Made first: a new hard link moves the file's change time, which the cache rightly counts.
    const std::string folderPath = folder.path().toStdString();
    std::filesystem::create_directory(path("sub"));
    std::filesystem::create_symlink(path("Kick.wav"), path("link.wav"));
    std::filesystem::create_hard_link(path("Kick.wav"), path("hard.wav"));
    for (int i = 0; i < 3; ++i) {
        const auto result = get("/instrument?repetition=&filename=" + file);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
    }
    ASSERT_TRUE(get("/instrument_refresh?filename=" + file));
    for (const int points : {1000, 10000, 30000}) {
        ASSERT_TRUE(get("/wave?num_points=" + std::to_string(points) + "&filename=" + file));
    }
    EXPECT_EQ(server->decodeCount(), 1U);

    // However its path is spelled, and whichever link names it, it is the same file.
    for (const std::string &spelling : {folderPath + "/./Kick.wav", folderPath + "//Kick.wav",
                                        folderPath + "/sub/../Kick.wav", path("link.wav"), path("hard.wav")}) {
        const auto wave = get("/wave?num_points=1000&filename=" + test::encoded(spelling));
        ASSERT_TRUE(wave);
        EXPECT_EQ(wave->status, 200) << spelling;
        ASSERT_TRUE(get("/instrument?repetition=&filename=" + test::encoded(spelling)));
    }
    EXPECT_EQ(server->decodeCount(), 1U);

    // A changed file is read again.
    tone("Kick.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 24000);
    const json answer = jsonOf(get("/instrument?repetition=&filename=" + file));
    EXPECT_EQ(answer["info"]["channels"], 1);
    EXPECT_EQ(server->decodeCount(), 2U);
}

// One call decodes a file; another that asks meanwhile gets that decode's answer, whatever it is,
// and never decodes the file itself. Its own client still there keeps the decode going.
TEST(FileCache, ACallerWaitingForADecodeGetsItsAnswerAndNeverDecodesAgain) {
    QTemporaryDir folder;
    const std::string file = folder.filePath(u"a.wav"_s).toStdString();
    test::writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {0.5F});
    using Clock = FileCache<int>::Clock;

    enum class Ending { value, outOfTime, callerGone };
    const struct {
        const char *name;
        Ending ending;
        bool waiterGone;
        const char *firstGets;
        const char *secondGets;
    } cases[] = {
        {"the decode ends", Ending::value, false, "1", "1"},
        {"the decode runs out of time", Ending::outOfTime, false, "stopped", "stopped"},
        // The first caller's client leaves; the second's is still there, so the decode goes on.
        {"the decoding caller's client leaves", Ending::callerGone, false, "1", "1"},
        {"both clients leave", Ending::callerGone, true, "stopped", "stopped"},
    };
    for (const auto &c : cases) {
        FileCache<int> cache(4);
        std::atomic<int> decodes{0};
        std::atomic<bool> firstGone{false};
        std::atomic<bool> secondGone{false};
        std::promise<void> secondWaits;
        const auto outcome = [](const std::function<int()> &ask) {
            try {
                return std::to_string(ask());
            } catch (const DecodeStopped &) {
                return std::string("stopped");
            }
        };
        // Out of time: the deadline has passed already, but the decode only asks once the second waits.
        const auto deadline = c.ending == Ending::outOfTime ? Clock::now() - std::chrono::seconds(1) : Clock::time_point::max();
        auto first = std::async(std::launch::async, [&] {
            return outcome([&] {
                return *cache.get(file, [&] { return firstGone.load(); }, deadline, [&](const OpenFile &, const StopTest &stop) {
                    ++decodes;
                    secondWaits.get_future().wait();
                    if (stop()) {
                        throw DecodeStopped{};
                    }
                    return 1;
                });
            });
        });
        while (cache.decodeCount() == 0) {
            std::this_thread::yield();
        }
        const auto waited = cache.underWay(file, [&] { return secondGone.load(); });
        ASSERT_NE(waited, nullptr) << c.name;
        firstGone = c.ending == Ending::callerGone;
        secondGone = c.waiterGone;
        std::atomic<bool> resumed{false};
        waited->whenDone([&] { resumed = true; });
        secondWaits.set_value();
        const std::string second = outcome([&] {
            return *cache.get(file, neverStop, Clock::time_point::max(), [&](const OpenFile &, const StopTest &) {
                ++decodes;
                return 2;
            }, waited);
        });
        EXPECT_EQ(first.get(), c.firstGets) << c.name;
        EXPECT_EQ(second, c.secondGets) << c.name;
        EXPECT_TRUE(resumed) << c.name;
        EXPECT_EQ(decodes, 1) << c.name;
    }
}

} // namespace
} // namespace kavrin

namespace kavrin::localserver {
namespace {

using namespace Qt::StringLiterals;

TEST(FileCache, KeepsItsValuesWithinItsBytesDroppingTheLeastRecentlyAsked) {
    QTemporaryDir folder;
    std::map<char, std::string> files;
    for (const char name : {'a', 'b', 'c'}) {
        files[name] = folder.filePath(QString(QChar(name)) + u".wav"_s).toStdString();
        test::writeSound(files[name], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {0.5F});
    }
    // Each value weighs 40 bytes; two fit.
    FileCache<char> cache(16, 100, [](const char &) { return std::size_t{40}; });
    std::string decoded;
    const auto ask = [&](char name) {
        return *cache.get(files[name], neverStop, FileCache<char>::Clock::time_point::max(), [&](const OpenFile &, const StopTest &) {
            decoded += name;
            return name;
        });
    };
    for (const char name : {'a', 'b', 'c', 'b', 'a', 'c', 'b'}) {
        EXPECT_EQ(ask(name), name);
    }
    // c pushes a out; b, asked again, stays while a comes back in c's place; then c takes b's
    // place and b a's.
    EXPECT_EQ(decoded, "abcacb");
}


// A caller answered from what is kept leaves nothing of itself behind: its client's state (held
// by its test of whether that client left) goes with the call, however often the file is asked.
TEST(FileCache, ACallAnsweredFromTheCacheKeepsNothingOfItsCaller) {
    QTemporaryDir folder;
    const std::string file = folder.filePath(u"a.wav"_s).toStdString();
    test::writeSound(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {0.5F});
    FileCache<int> cache(4);
    const auto decode = [](const OpenFile &, const StopTest &) { return 7; };
    std::vector<std::weak_ptr<int>> callers;
    for (int call = 0; call < 3; ++call) {
        const auto client = std::make_shared<int>(call);
        callers.push_back(client);
        const StopTest gone = [client] { return false; };
        EXPECT_EQ(*cache.get(file, gone, FileCache<int>::Clock::time_point::max(), decode), 7);
    }
    EXPECT_EQ(cache.decodeCount(), 1U);
    for (std::size_t call = 0; call < callers.size(); ++call) {
        EXPECT_TRUE(callers[call].expired()) << "call " << call;
    }
    // Nor does a late look for a decode that has ended.
    const auto late = std::make_shared<int>(9);
    EXPECT_EQ(cache.underWay(file, [late] { return false; }), nullptr);
    EXPECT_EQ(late.use_count(), 1);
}

// Between bursts the cache keeps less: the most recently asked values that fit the smaller bound.
TEST(FileCache, KeepsOnlyTheMostRecentlyAskedWithinTheBoundItIsTrimmedTo) {
    QTemporaryDir folder;
    std::map<char, std::string> files;
    for (const char name : {'a', 'b', 'c'}) {
        files[name] = folder.filePath(QString(QChar(name)) + u".wav"_s).toStdString();
        test::writeSound(files[name], SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {0.5F});
    }
    FileCache<char> cache(16, 1000, [](const char &) { return std::size_t{40}; });
    std::string decoded;
    const auto ask = [&](char name) {
        return *cache.get(files[name], neverStop, FileCache<char>::Clock::time_point::max(), [&](const OpenFile &, const StopTest &) {
            decoded += name;
            return name;
        });
    };
    for (const char name : {'a', 'b', 'c', 'a'}) {
        ask(name);
    }
    cache.trimTo(90);
    for (const char name : {'a', 'c', 'b'}) {
        ask(name);
    }
    // a and c fit; b, asked longest ago, is decoded again.
    EXPECT_EQ(decoded, "abcb");
}

// A file changed in place is another file to the cache; what was kept of it before can never be
// asked for again, so its memory goes back at once, while other files' values stay.
TEST(FileCache, LetsGoOfAFileAsItWasOnceItChanged) {
    QTemporaryDir folder;
    const std::string changing = folder.filePath(u"changing.wav"_s).toStdString();
    const std::string other = folder.filePath(u"other.wav"_s).toStdString();
    test::writeSound(changing, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {0.5F});
    test::writeSound(other, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {0.25F});
    FileCache<std::string> cache(16);
    const auto ask = [&](const std::string &file) {
        return cache.get(file, neverStop, FileCache<std::string>::Clock::time_point::max(),
                         [](const OpenFile &opened, const StopTest &) { return std::to_string(opened.size()); });
    };
    const std::weak_ptr<const std::string> before = ask(changing);
    const std::weak_ptr<const std::string> kept = ask(other);
    ASSERT_FALSE(before.expired());
    const std::string beforeValue = *before.lock();

    test::writeSound(changing, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, {0.5F, 0.5F});
    EXPECT_NE(*ask(changing), beforeValue);
    EXPECT_TRUE(before.expired());
    EXPECT_FALSE(kept.expired());
    EXPECT_EQ(cache.decodeCount(), 3U);
}

// Bit for bit, as a float compares -0 and 0 equal.
std::vector<std::uint32_t> bitsOf(const std::vector<float, PeakAllocator<float>> &peaks) {
    std::vector<std::uint32_t> bits;
    for (const float peak : peaks) {
        bits.push_back(std::bit_cast<std::uint32_t>(peak));
    }
    return bits;
}

// The block peaks, however the blocks are laid over lanes and reads, are those of one plain pass
// over each block: its signed loudest finite sample, the positive one on a tie, +0 for a silent
// block; and a sample that isn't finite is noted and read as silence.
TEST(PeakSummary, EachBlockPeakIsThatOfAPlainPassOverItsSamples) {
    constexpr std::int64_t kMax = PeakSummary::kMaxBlocks;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char *name;
        int channels;
        std::int64_t frames;
        std::vector<std::pair<std::int64_t, float>> placed; // sample index, value
    } cases[] = {
        {"mono, a frame a block", 1, 5000, {}},
        {"stereo, a frame a block", 2, 5000, {}},
        {"17 channels: lanes and a tail", 17, 3000, {}},
        {"64 channels", 64, 500, {}},
        {"mono, four frames a block", 1, 3 * kMax + 7, {}},
        {"8 channels, two frames a block", 8, kMax + 1, {}},
        {"NaN and infinity in wide blocks", 17, 3000, {{100, nan}, {5000, -inf}, {17 * 2999 + 16, inf}}},
        {"NaN in a frame-long block", 1, 5000, {{4999, nan}}},
        {"infinity in a two-frame block", 8, kMax + 1, {{8 * (kMax * 2 / 3) + 3, inf}}},
        // Every block of up to fifteen samples has a pass of its own length.
        {"three channels, a frame a block", 3, 5000, {}},
        {"mono, seven frames a block", 1, 6 * kMax + 5, {}},
        {"five channels, three frames a block", 5, 2 * kMax + 1, {}},
        {"NaN in a fifteen-sample block", 5, 2 * kMax + 1, {{5 * 1000 + 4, nan}}},
    };
    for (const auto &c : cases) {
        const auto count = static_cast<std::size_t>(c.frames * c.channels);
        std::vector<float> samples(count);
        std::uint32_t noise = 2024;
        for (float &sample : samples) {
            noise = noise * 1664525U + 1013904223U;
            // Few levels, so that a block holds the same magnitude of both signs, and -0 among them.
            const int level = static_cast<int>(noise >> 28) - 8;
            sample = level == 0 && (noise & 0x100) != 0 ? -0.0F : static_cast<float>(level) / 8.0F;
        }
        for (const auto &[index, value] : c.placed) {
            samples[static_cast<std::size_t>(index)] = value;
        }

        PeakBlocks blocks(c.channels, c.frames);
        // Uneven reads, as a decoder hands them out.
        for (std::int64_t at = 0, step = 1; at < c.frames; at += step, step = step * 7 % 40009 + 1) {
            blocks.add(samples.data() + at * c.channels, std::min(step, c.frames - at));
        }
        const PeakSummary summary = std::move(blocks).finish();

        const std::int64_t blockSamples = PeakSummary::blockFramesFor(c.frames) * c.channels;
        std::vector<float, PeakAllocator<float>> expected;
        bool nonFinite = false;
        for (std::size_t first = 0; first < count; first += static_cast<std::size_t>(blockSamples)) {
            float top = 0.0F;
            float bottom = 0.0F;
            for (std::size_t i = first; i < std::min(count, first + static_cast<std::size_t>(blockSamples)); ++i) {
                if (!std::isfinite(samples[i])) {
                    nonFinite = true;
                    continue;
                }
                top = std::max(top, samples[i]);
                bottom = std::min(bottom, samples[i]);
            }
            expected.push_back(top >= -bottom ? top : bottom);
        }
        EXPECT_EQ(bitsOf(summary.blockPeaks), bitsOf(expected)) << c.name;
        EXPECT_EQ(summary.nonFiniteSamples, nonFinite) << c.name;
    }
}

// Each point is the louder of its blocks' peaks, the positive one on a tie, for any number of
// points, fewer or more than the blocks.
TEST(PeakSummary, EachPointIsTheLouderOfItsBlocks) {
    PeakSummary summary;
    std::uint32_t noise = 77;
    for (int block = 0; block < 100003; ++block) {
        noise = noise * 1664525U + 1013904223U;
        summary.blockPeaks.push_back(static_cast<float>(static_cast<int>(noise >> 27) - 16) / 16.0F);
    }
    const auto louder = [](float a, float b) {
        if (std::fabs(a) != std::fabs(b)) {
            return std::fabs(a) > std::fabs(b) ? a : b;
        }
        return std::max(a, b);
    };
    const auto blocks = static_cast<std::int64_t>(summary.blockPeaks.size());
    for (const int points : {1, 7, 1000, 30000, 100003, 200000}) {
        std::vector<float> expected;
        for (std::int64_t point = 0; point < points; ++point) {
            const std::int64_t first = point * blocks / points;
            const std::int64_t last = std::max(first + 1, (point + 1) * blocks / points);
            float peak = summary.blockPeaks[static_cast<std::size_t>(first)];
            for (std::int64_t block = first + 1; block < last; ++block) {
                peak = louder(peak, summary.blockPeaks[static_cast<std::size_t>(block)]);
            }
            expected.push_back(peak);
        }
        EXPECT_EQ(peaksFromSummary(summary, points), expected) << points;
    }
}

// The server reads a file through its own read-ahead: what it decodes is what libsndfile decodes
// from the file itself, for formats whose frames straddle the read-ahead's edges and whose
// headers are read by seeking about.
TEST(PeakSummary, IsThatOfAPlainDecodeOfTheFile) {
    QTemporaryDir folder;
    const struct {
        const char *name;
        int format;
        int channels;
    } cases[] = {
        {"stereo 24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2},
        {"mono 24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1},
        {"five channels 16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 5},
        {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2},
    };
    for (const auto &c : cases) {
        const std::string file = folder.filePath(QString::fromUtf8(c.name)).toStdString();
        std::vector<float> written(static_cast<std::size_t>(c.channels) * 300007);
        for (std::size_t i = 0; i < written.size(); ++i) {
            written[i] = 0.8F * std::sin(static_cast<float>(i) * 0.0137F) * static_cast<float>(i % 977) / 977.0F;
        }
        test::writeSound(file, c.format, c.channels, 48000, written);

        SF_INFO info{};
        SNDFILE *plain = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(plain, nullptr) << c.name;
        std::vector<float> decoded(static_cast<std::size_t>(info.frames * info.channels));
        ASSERT_EQ(sf_readf_float(plain, decoded.data(), info.frames), info.frames) << c.name;
        sf_close(plain);
        PeakBlocks blocks(info.channels, info.frames);
        blocks.add(decoded.data(), info.frames);
        const PeakSummary expected = std::move(blocks).finish();

        const PeakSummary summary = summarisePeaks(file);
        EXPECT_EQ(summary.frames, info.frames) << c.name;
        EXPECT_EQ(bitsOf(summary.blockPeaks), bitsOf(expected.blockPeaks)) << c.name;
    }
}

} // namespace
} // namespace kavrin::localserver
