// kv run for real as a child process on small files generated here, its mono files under a
// temporary KAVRIN_MONO_DIR.
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct KvAnswer {
    int exitCode = -1;
    std::string kind;
    std::string address;
    std::string error;
    std::string output;
};

KvAnswer runKv(const QStringList &arguments, const fs::path &monoDir) {
    QProcess kv;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KAVRIN_MONO_DIR"), QString::fromStdString(monoDir.string()));
    kv.setProcessEnvironment(environment);
    kv.start(QStringLiteral(KAVRIN_KV_PATH), arguments);
    EXPECT_TRUE(kv.waitForFinished(60000));
    KvAnswer answer;
    // A run ended by a signal has no exit code of its own, so it becomes -1, which differs from
    // every code the tests expect (0 to 3).
    answer.exitCode = kv.exitStatus() == QProcess::NormalExit ? kv.exitCode() : -1;
    answer.output = kv.readAllStandardOutput().toStdString();
    answer.error = kv.readAllStandardError().toStdString();
    const QList<QByteArray> lines = QByteArray::fromStdString(answer.output).split('\n');
    // `value` gives an empty array past the end of the list, so a run that printed nothing leaves
    // both fields empty instead of reading out of range.
    answer.kind = lines.value(0).toStdString();
    answer.address = lines.value(1).toStdString();
    return answer;
}

KvAnswer runKv(const fs::path &source, const fs::path &monoDir) {
    return runKv({QString::fromStdString(source.string())}, monoDir);
}

// The path a "file://" address stands for, as the app decodes it.
fs::path pathOf(const std::string &address) {
    EXPECT_EQ(address.rfind("file://", 0), 0U) << address;
    const std::string encoded = address.substr(7);
    for (const char c : encoded) {
        // The percent sign passes because it starts an escape. A percent sign that belongs to the
        // name has to arrive as %25, or the decoding below gives another name.
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0 || std::strchr("-._~/%", c) != nullptr;
        EXPECT_TRUE(plain) << "not encoded: '" << c << "' in " << address;
    }
    return QByteArray::fromPercentEncoding(QByteArray::fromStdString(encoded)).toStdString();
}

// Every file under the folder, temporary ones included.
std::vector<fs::path> filesUnder(const fs::path &folder) {
    std::vector<fs::path> found;
    // The iterator would throw on a missing folder, and a run that writes nothing may never have
    // made it, so that counts as no files. Empty folders don't show in the result either; tests
    // that care about them check separately.
    if (fs::exists(folder)) {
        for (const auto &entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                found.push_back(entry.path());
            }
        }
    }
    return found;
}

// A format the test sounds are written in. `bits` above 0 selects integer samples both in
// writeSound and in the comparison of the mono file; `lossy` means that the mono file is expected
// as float WAV instead of the source's own format.
struct Format {
    const char *name;
    int format;
    int bits; // 0: float or lossy
    const char *extension;
    bool lossy = false;
};

// One step of the format in full-scale units, as kv counts it.
double stepOf(const Format &format) {
    if (format.lossy) {
        return 1.0 / 32768.0;
    }
    // For 16 bits this is 2^-15 = 1/32768, for 24 bits 2^-23. Float and double have no fixed step,
    // so they take that of 24 bits.
    return format.bits > 0 ? std::ldexp(1.0, 1 - format.bits) : std::ldexp(1.0, -23);
}

using Frame = std::array<double, 3>;
// A frame's samples in full-scale units, given the frame and one step of the format.
using Signal = std::function<Frame(sf_count_t, double)>;

// Half of full scale leaves room to add a step or two without clipping. The 48000 has to match the
// sample rate in writeSound for `hertz` to be true.
double tone(sf_count_t frame, double hertz) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(frame) / 48000.0);
}

// Writes the signal in the format; false when libsndfile can't write that format here.
bool writeSound(const fs::path &path, const Format &format, int channels, sf_count_t frames, const Signal &signal) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = format.format;
    if (!sf_format_check(&info)) {
        return false;
    }
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        // A format that passed the check but can't be opened is recorded as a failure, unlike the
        // quiet false above, which lets a caller skip the test.
        ADD_FAILURE() << sf_strerror(nullptr);
        return false;
    }
    const double step = stepOf(format);
    std::vector<double> reals;
    std::vector<int> integers;
    for (sf_count_t frame = 0; frame < frames; ++frame) {
        const Frame samples = signal(frame, step);
        for (int channel = 0; channel < channels; ++channel) {
            // A Frame holds three values, so `channels` must not exceed 3; values past `channels`
            // are ignored.
            const double value = samples[static_cast<std::size_t>(channel)];
            if (format.bits > 0) {
                const double top = std::ldexp(1.0, format.bits - 1);
                // Full scale has one level less above zero than below: in 16 bits 1.0 rounds to
                // 32768 and is held to 32767, while -1.0 stays -32768. The shift then moves the
                // level to the top of the 32-bit sample that sf_writef_int takes, here by 16 bits.
                const double level = std::clamp(std::round(value * top), -top, top - 1);
                integers.push_back(static_cast<int>(static_cast<std::int64_t>(level) << (32 - format.bits)));
            } else {
                reals.push_back(value);
            }
        }
    }
    if (format.bits > 0) {
        sf_writef_int(file, integers.data(), frames);
    } else {
        sf_writef_double(file, reals.data(), frames);
    }
    sf_close(file);
    return true;
}

// All of a file's samples as kv reads them, with its facts.
template <typename Sample>
std::vector<Sample> readSamples(const fs::path &path, SF_INFO &info) {
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    if (file == nullptr) {
        return {};
    }
    std::vector<Sample> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_count_t got = 0;
    // The sample type picks the libsndfile call, so a caller that names the type nearest to the
    // file's format compares samples that no conversion has changed.
    if constexpr (std::is_same_v<Sample, int>) {
        got = sf_readf_int(file, samples.data(), info.frames);
    } else if constexpr (std::is_same_v<Sample, float>) {
        got = sf_readf_float(file, samples.data(), info.frames);
    } else {
        got = sf_readf_double(file, samples.data(), info.frames);
    }
    // If fewer frames came than the header gives, the vector shrinks to what was read, so that the
    // zeros it was filled with never pass for samples.
    samples.resize(static_cast<std::size_t>(got * info.channels));
    sf_close(file);
    return samples;
}

// The mono file holds exactly the source's side, sample for sample and bit for bit.
template <typename Sample>
void expectSideCopied(const fs::path &source, const fs::path &mono, int side) {
    // Both start zeroed because sf_open wants the format field at 0 when it reads; it then fills
    // in the file's facts.
    SF_INFO sourceInfo{};
    SF_INFO monoInfo{};
    const std::vector<Sample> stereo = readSamples<Sample>(source, sourceInfo);
    const std::vector<Sample> written = readSamples<Sample>(mono, monoInfo);
    ASSERT_EQ(monoInfo.channels, 1);
    EXPECT_EQ(monoInfo.samplerate, sourceInfo.samplerate);
    // One channel against two: the mono file needs one sample for each frame of the source. The
    // index into `stereo` below relies on this, so a mismatch ends the function here.
    ASSERT_EQ(written.size() * 2, stereo.size());
    std::vector<Sample> expected;
    for (std::size_t frame = 0; frame < written.size(); ++frame) {
        // Samples of the two sides alternate, so frame 5 of the right side (1) is at 2 * 5 + 1 =
        // 11.
        expected.push_back(stereo[2 * frame + static_cast<std::size_t>(side)]);
    }
    // Bytes are compared because == is too lenient for floats: it takes 0.0 and -0.0 as equal,
    // though their bits differ.
    EXPECT_EQ(std::memcmp(written.data(), expected.data(), written.size() * sizeof(Sample)), 0);
}

// The KvFiles tests use kFormats[1] and kFormats[2] by position, as 16-bit and 24-bit WAV, so new
// rows belong after those.
const Format kFormats[] = {
    {"Wav8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8, ".wav"},
    {"Wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, ".wav"},
    {"Wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, ".wav"},
    {"Wav32", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 32, ".wav"},
    {"WavFloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0, ".wav"},
    {"WavDouble", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0, ".wav"},
    {"Aiff16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 16, ".aiff"},
    {"Aiff24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, ".aiff"},
    {"Flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, ".flac"},
    {"Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 0, ".mp3", true},
};

// -89 and -91 dBFS: just above and just below where kv's silence ends.
const double kAbove = std::pow(10.0, -89.0 / 20.0);
// About 3.55e-5 and 2.82e-5 of full scale. In 16 bits these are 1.16 and 0.92 steps, and both
// round to one step, so cases that tell them apart need a finer format.
const double kBelow = std::pow(10.0, -91.0 / 20.0);
// Past kv's first read, so that the answer changes after a part of the mono file was written.
constexpr sf_count_t kLate = 70000;

// One sound and the answer expected for it. `side` is 0 for left and 1 for right, and serves as
// the offset within a frame when the mono file is compared. `fits` keeps the case out of formats
// that would change what it tests; by default it takes them all.
struct Case {
    const char *name;
    int channels;
    sf_count_t frames;
    Signal signal;
    const char *kind;
    int side; // the side written, -1: no mono file
    std::function<bool(const Format &)> fits = [](const Format &) { return true; };
};

// Differences a lossy codec does not keep.
bool exact(const Format &format) { return !format.lossy; }
// Levels near -90 dBFS, which 8- and 16-bit can't hold.
bool fine(const Format &format) { return exact(format) && (format.bits == 0 || format.bits >= 24); }
// Only float and double samples can hold a NaN.
bool real(const Format &format) { return exact(format) && format.bits == 0; }

// Values a signal leaves out of its Frame are zero. Where the sides are the same, as in Equal and
// Silent, the left one is expected in the mono file.
const Case kCases[] = {
    {"Mono", 1, 4000, [](sf_count_t f, double) { return Frame{tone(f, 440)}; }, "Mono", -1},
    {"Multichannel", 3, 4000, [](sf_count_t f, double) { return Frame{tone(f, 440), 0, tone(f, 330)}; },
     "Multichannel", -1},
    {"Equal", 2, 4000, [](sf_count_t f, double) { return Frame{tone(f, 440), tone(f, 440)}; }, "Fake Stereo", 0},
    {"Silent", 2, 4000, [](sf_count_t, double) { return Frame{0, 0}; }, "Fake Stereo", 0},
    {"OnlyLeft", 2, 4000, [](sf_count_t f, double) { return Frame{tone(f, 440), 0}; }, "Hard Panned Left", 0},
    {"OnlyRight", 2, 4000, [](sf_count_t f, double) { return Frame{0, tone(f, 440)}; }, "Hard Panned Right", 1},
    {"Different", 2, 4000, [](sf_count_t f, double) { return Frame{tone(f, 440), tone(f, 660)}; }, "Stereo", -1},
    // The left side hums below the floor, so a mono file that kept its start differs.
    {"RightFromLate", 2, kLate + 8000,
     [](sf_count_t f, double) {
         // The hum is about 2.54e-5. In 16 bits it rounds to one step, 1/32768 or about -90.3
         // dBFS, which is still under the floor; in 8 bits it rounds to zero.
         return Frame{(f % 2 == 0 ? 0.9 : -0.9) * kBelow, f >= kLate ? tone(f, 440) : 0};
     },
     "Hard Panned Right", 1},
    {"DifferentFromLate", 2, kLate + 8000,
     [](sf_count_t f, double) { return Frame{tone(f, 440), f >= kLate ? tone(f, 660) : tone(f, 440)}; }, "Stereo",
     -1},
    // Sides on the format's own grid, a step or two apart.
    {"OneStepApart", 2, 4000,
     [](sf_count_t f, double step) {
         // The left side is put on a whole number of steps so that the gap survives the writing
         // exactly: a left of 100 steps gets a right of 101, and a float holds both without
         // rounding.
         const double left = std::round(tone(f, 440) / step) * step;
         return Frame{left, left + step};
     },
     "Fake Stereo", 0, exact},
    {"TwoStepsApart", 2, 4000,
     [](sf_count_t f, double step) {
         const double left = std::round(tone(f, 440) / step) * step;
         // Only one frame of the 4000 has the wider gap, so a single frame is expected to be
         // enough for "Stereo".
         return Frame{left, f == 3000 ? left + 2 * step : left};
     },
     "Stereo", -1, exact},
    {"LeftAbove90RightBelow", 2, 4000,
     [](sf_count_t f, double) {
         // Each side keeps one magnitude throughout, so its peak is known. The sides lie some 60
         // steps of 24 bits apart, far more than the one step that still counts as equal, so the
         // answer rests on the silence floor alone.
         const double sign = f % 2 == 0 ? 1.0 : -1.0;
         return Frame{sign * kAbove, sign * kBelow};
     },
     "Hard Panned Left", 0, fine},
    {"LeftBelow90RightAbove", 2, 4000,
     [](sf_count_t f, double) {
         const double sign = f % 2 == 0 ? 1.0 : -1.0;
         return Frame{sign * kBelow, sign * kAbove};
     },
     "Hard Panned Right", 1, fine},
    // Sides at opposite full scale: their gap doesn't fit a signed 32-bit sample.
    {"FullScaleOpposite", 2, 4001, [](sf_count_t f, double) { return Frame{f % 3 == 0 ? 1.0 : 0.5, -1.0}; }, "Stereo", -1,
     exact},
    // NaN is no signal: the right side is the one to keep.
    {"NotANumberLeft", 2, 4000, [](sf_count_t f, double) { return Frame{std::nan(""), tone(f, 440)}; },
     "Hard Panned Right", 1, real},
};

// gtest finds these two through the argument's type, which needs them in the same namespace as the
// types. They put the name in failure messages where it would otherwise print raw bytes.
void PrintTo(const Format &format, std::ostream *out) { *out << format.name; }
void PrintTo(const Case &test, std::ostream *out) { *out << test.name; }

class KvKinds : public testing::TestWithParam<std::tuple<Format, Case>> {
protected:
    QTemporaryDir folder_;
    // Members are initialized in the order they are declared, so folder_ has to stand before this
    // one. The folder is only named here, not made; that is left to kv.
    fs::path monoDir_ = fs::path(folder_.path().toStdString()) / "mono";
};

TEST_P(KvKinds, AnswersTheKindAndWritesTheSideWithTheSignal) {
    const auto &[format, test] = GetParam();
    // The space in the name makes sure that every address in these tests needs an escape, which
    // pathOf then has to undo.
    const fs::path source = fs::path(folder_.path().toStdString()) / (std::string("Lead Vox") + format.extension);
    if (!writeSound(source, format, test.channels, test.frames, test.signal)) {
        GTEST_SKIP() << "libsndfile here does not write " << format.name << " with " << test.channels
                     << " channels";
    }

    const KvAnswer answer = runKv(source, monoDir_);

    EXPECT_EQ(answer.exitCode, 0) << answer.error;
    EXPECT_EQ(answer.kind, test.kind);
    const std::vector<fs::path> left = filesUnder(monoDir_);
    if (test.side < 0) {
        EXPECT_EQ(answer.address, "none");
        // The text after << is evaluated only when the check fails, so front() is never called on
        // an empty vector.
        EXPECT_TRUE(left.empty()) << left.front();
        // filesUnder lists no folders, so this catches an empty one left behind. Whether kv made
        // the mono folder itself doesn't matter.
        EXPECT_TRUE(!fs::exists(monoDir_) || fs::is_empty(monoDir_));
        return;
    }
    const fs::path mono = pathOf(answer.address);
    // Shows at once that the address names a file that exists and that no temporary file is left
    // beside it.
    ASSERT_EQ(left, std::vector<fs::path>{mono}) << "only the mono file stays";
    EXPECT_EQ(mono.filename(), format.lossy ? "Lead Vox.wav" : source.filename());
    SF_INFO info{};
    SNDFILE *written = sf_open(mono.c_str(), SFM_READ, &info);
    ASSERT_NE(written, nullptr);
    sf_close(written);
    // A lossy source is expected as float WAV, so "Lead Vox.mp3" becomes "Lead Vox.wav"; any other
    // source keeps its name, container and sample format.
    EXPECT_EQ(info.format, format.lossy ? SF_FORMAT_WAV | SF_FORMAT_FLOAT : format.format);
    // Samples are compared in the type that holds them without loss: int for up to 32 bits, double
    // for double. Reading doubles as float would hide differences in their low bits. A lossy
    // source is decoded to float, the format of its mono file.
    if (format.bits > 0) {
        expectSideCopied<int>(source, mono, test.side);
    } else if ((format.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE) {
        expectSideCopied<double>(source, mono, test.side);
    } else {
        expectSideCopied<float>(source, mono, test.side);
    }
}

// Every case in every format that can hold it.
std::vector<std::tuple<Format, Case>> formatsAndKinds() {
    std::vector<std::tuple<Format, Case>> pairs;
    for (const Format &format : kFormats) {
        for (const Case &test : kCases) {
            // MPEG Layer III carries at most two channels, so the three-channel case is left out
            // for it.
            if (test.fits(format) && !(format.lossy && test.channels > 2)) {
                pairs.emplace_back(format, test);
            }
        }
    }
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndKinds, KvKinds, testing::ValuesIn(formatsAndKinds()),
                         [](const auto &info) {
                             // Gives names such as Wav16_OnlyLeft. gtest takes only letters,
                             // digits and underscores here and wants each name once, so the `name`
                             // fields of both tables have to keep to that.
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

class KvFiles : public testing::Test {
protected:
    fs::path base() const { return folder_.path().toStdString(); }
    fs::path monoDir() const { return base() / "mono"; }
    // Makes a short 16-bit WAV whose sides are equal, which is the simplest source that gets a
    // mono file. `name` is used as it stands, extension included.
    fs::path fakeStereo(const std::string &name) const {
        const fs::path path = base() / name;
        writeSound(path, kFormats[1], 2, 2000, [](sf_count_t f, double) { return Frame{tone(f, 440), tone(f, 440)}; });
        return path;
    }

    QTemporaryDir folder_;
};

TEST_F(KvFiles, AddressDecodesBackToTheWrittenFileWhateverTheName) {
    // Each name trips a different careless encoding: "%20" in a name has to go out as "%2520" to
    // come back unchanged, "#" and "?" would end the path of an address, "+" is read as a space by
    // some decoders, and the letters outside ASCII take several bytes each.
    for (const std::string name : {"Kick Drum.wav", "100% Snare%20.wav", "Gitarre Über – ø 鼓.wav", "a#b?c&d+e=f;g.wav"}) {
        SCOPED_TRACE(name);
        const KvAnswer answer = runKv(fakeStereo(name), monoDir());
        ASSERT_EQ(answer.exitCode, 0) << answer.error;
        const fs::path mono = pathOf(answer.address);
        EXPECT_TRUE(mono.is_absolute());
        EXPECT_EQ(mono.filename().string(), name);
        EXPECT_TRUE(fs::is_regular_file(mono));
    }
}

TEST_F(KvFiles, NeverWritesOverAFile) {
    const fs::path source = fakeStereo("Bass.wav");
    const KvAnswer first = runKv(source, monoDir());
    const fs::path firstMono = pathOf(first.address);
    // Puts a mark in the first mono file that a second run writing there would destroy. The
    // unnamed stream closes at the end of the statement, so the mark is on disk before kv runs
    // again.
    std::ofstream(firstMono, std::ios::binary | std::ios::trunc) << "kept";

    const KvAnswer second = runKv(source, monoDir());

    ASSERT_EQ(second.exitCode, 0) << second.error;
    const fs::path secondMono = pathOf(second.address);
    EXPECT_NE(secondMono.parent_path(), firstMono.parent_path()) << "each file gets a folder of its own";
    EXPECT_EQ(secondMono.filename(), "Bass.wav");
    std::ifstream kept(firstMono, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST_F(KvFiles, FailuresAnswerNoneAndLeaveNothing) {
    std::ofstream(base() / "notes.wav") << "not a sound file, only words";
    std::ofstream(base() / "plain file") << "";
    struct Failure {
        const char *name;
        QStringList arguments;
        fs::path monoDir;
        int exitCode;
        const char *output;
    };
    // A folder can't be made below a regular file, whatever rights the user has, so this fails for
    // root too.
    const fs::path unusable = base() / "plain file" / "mono";
    const QString stereo = QString::fromStdString(fakeStereo("Pad.wav").string());
    // A stereo file of no frames, and one cut short of the length its header gives.
    const fs::path empty = base() / "Empty.wav";
    writeSound(empty, kFormats[1], 2, 0, [](sf_count_t, double) { return Frame{}; });
    const fs::path cut = fakeStereo("Cut.wav");
    // The 2000 frames take 2000 * 2 * 2 = 8000 bytes of samples; without the last 2000 bytes, 500
    // frames are gone that the header still counts.
    fs::resize_file(cut, fs::file_size(cut) - 2000);
    // The exit code tells the cause: 1 for a source that can't be read in full as sound, 2 for a
    // wrong number of arguments, 3 for a mono file that can't be written. In the last case the
    // kind is already known, so it is still printed before "none".
    const Failure failures[] = {
        {"missing file", {QString::fromStdString((base() / "gone.wav").string())}, monoDir(), 1, "Error\nnone\n"},
        {"not a sound file", {QString::fromStdString((base() / "notes.wav").string())}, monoDir(), 1,
         "Error\nnone\n"},
        {"no argument", {}, monoDir(), 2, ""},
        {"two arguments", {stereo, stereo}, monoDir(), 2, ""},
        {"mono folder can't be made", {stereo}, unusable, 3, "Fake Stereo\nnone\n"},
        {"no frames", {QString::fromStdString(empty.string())}, monoDir(), 1, "Error\nnone\n"},
        {"cut short", {QString::fromStdString(cut.string())}, monoDir(), 1, "Error\nnone\n"},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        const KvAnswer answer = runKv(failure.arguments, failure.monoDir);
        EXPECT_EQ(answer.exitCode, failure.exitCode);
        EXPECT_EQ(answer.output, failure.output);
        EXPECT_FALSE(answer.error.empty()) << "the reason goes to standard error";
        EXPECT_TRUE(filesUnder(monoDir()).empty());
    }
}

// A mono file that can't be written whole (the file size limit stands in for a full disk) is
// never taken as done, whether the write fails in its header, among its frames or in the last
// bytes kv writes as it closes the file.
TEST_F(KvFiles, AMonoFileThatCantBeWrittenWholeAnswersNoneAndLeavesNothing) {
    // Long enough that its frames go out in several writes.
    const fs::path source = base() / "Long Pad.wav";
    writeSound(source, kFormats[2], 2, 200000, [](sf_count_t f, double) { return Frame{tone(f, 440), tone(f, 440)}; });
    // A run without a limit measures the whole mono file, from which the limits below are derived.
    // Its output is removed again, so that the checks in the loop see only what the limited runs
    // leave.
    const KvAnswer whole = runKv(source, monoDir());
    ASSERT_EQ(whole.exitCode, 0) << whole.error;
    const auto size = static_cast<rlim_t>(fs::file_size(pathOf(whole.address)));
    fs::remove_all(monoDir());
    // 20 bytes are fewer than a WAV header takes. The samples are 200000 * 3 = 600000 bytes, so
    // half the size falls among the frames, and size - 1 refuses just the last byte.
    for (const rlim_t limit : {rlim_t{20}, size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        QProcess kv;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KAVRIN_MONO_DIR"), QString::fromStdString(monoDir().string()));
        kv.setProcessEnvironment(environment);
        // Runs in the child between fork and exec, so the test's own process keeps its limits.
        // Both the ignored signal and the limit last through exec. The limit binds files but not
        // pipes, so kv can still print its answer.
        kv.setChildProcessModifier([limit] {
            // A write past the limit then fails with EFBIG instead of ending the process.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit bound{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &bound);
        });
        kv.start(QStringLiteral(KAVRIN_KV_PATH), {QString::fromStdString(source.string())});
        ASSERT_TRUE(kv.waitForFinished(60000));
        EXPECT_EQ(kv.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(kv.exitCode(), 3);
        EXPECT_EQ(kv.readAllStandardOutput().toStdString(), "Fake Stereo\nnone\n");
        EXPECT_FALSE(kv.readAllStandardError().isEmpty()) << "the reason goes to standard error";
        EXPECT_TRUE(filesUnder(monoDir()).empty());
    }
}

// Fake stereo that reads on for gigabytes: an AU file whose header leaves its length open, made
// long by a sparse tail of silence, so kv is still writing when a test stops it.
fs::path endlessStereo(const fs::path &path) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_AU | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Both sides hold the same value, 1000, so the file starts with sound and counts as fake
    // stereo all the way through.
    std::vector<short> frames(2 * 4800, 1000);
    sf_writef_short(file, frames.data(), 4800);
    sf_close(file);
    {
        std::fstream header(path, std::ios::in | std::ios::out | std::ios::binary);
        // In an AU header the length of the samples is the four bytes at offset 8, and all ones
        // there mean that it is unknown.
        header.seekp(8);
        header.write("\xFF\xFF\xFF\xFF", 4);
    }
    // Grows the file to 2 GiB with zero bytes, which are silence in 16-bit samples: at 4 bytes a
    // frame, some 537 million frames.
    fs::resize_file(path, std::uintmax_t{2} << 30);
    return path;
}

TEST_F(KvFiles, AStopSignalRemovesTheMonoFileOnItsWay) {
    const fs::path source = endlessStereo(base() / "Endless.au");
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        QProcess kv;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KAVRIN_MONO_DIR"), QString::fromStdString(monoDir().string()));
        kv.setProcessEnvironment(environment);
        kv.start(QStringLiteral(KAVRIN_KV_PATH), {QString::fromStdString(source.string())});
        ASSERT_TRUE(kv.waitForStarted());
        bool writing = false;
        // Looks without a pause, so that the signal goes out soon after the first file appears,
        // while kv is still busy with it. The count ends the loop if no file ever does.
        for (int i = 0; i < 200000 && !writing && kv.state() == QProcess::Running; ++i) {
            writing = !filesUnder(monoDir()).empty();
        }
        ASSERT_TRUE(writing);
        ::kill(static_cast<pid_t>(kv.processId()), signal);
        ASSERT_TRUE(kv.waitForFinished(60000));
        // Qt calls it a crash exit when a signal ended the process, so kv has to clear up and then
        // still die of the signal, not exit with a code.
        EXPECT_EQ(kv.exitStatus(), QProcess::CrashExit);
        // The second signal's run relies on this too: with files left over, the loop above would
        // take them for its own.
        EXPECT_TRUE(filesUnder(monoDir()).empty());
        EXPECT_TRUE(fs::is_empty(monoDir())) << "its folder goes too";
    }
}

TEST_F(KvFiles, TemporaryFilesOlderThanADayAreRemovedWhenItWrites) {
    const auto now = fs::file_time_type::clock::now();
    const auto place = [&](const std::string &folder, const std::string &name, std::chrono::hours age) {
        fs::create_directories(monoDir() / folder);
        const fs::path file = monoDir() / folder / name;
        std::ofstream(file) << "audio";
        // Set after the stream has closed, since writing the file would bring its time back to
        // now.
        fs::last_write_time(file, now - age);
        return file;
    };
    // The four files differ in one respect each: 25 and 23 hours lie on either side of the limit,
    // "Bass.wav" is old but finished, and "mine" is old and partial but lacks the "kv-" of the
    // other folders. Only the first may go.
    const fs::path stale = place("kv-stale1", ".partial", std::chrono::hours(25));
    const fs::path fresh = place("kv-fresh1", ".partial", std::chrono::hours(23));
    const fs::path done = place("kv-done11", "Bass.wav", std::chrono::hours(100));
    const fs::path other = place("mine", ".partial", std::chrono::hours(100));

    // The clearing is tied to a run that writes, so the source has to be one that gets a mono
    // file.
    const KvAnswer answer = runKv(fakeStereo("Pad.wav"), monoDir());

    ASSERT_EQ(answer.exitCode, 0) << answer.error;
    EXPECT_FALSE(fs::exists(stale.parent_path()));
    EXPECT_TRUE(fs::exists(fresh)) << "another run may still be writing it";
    EXPECT_TRUE(fs::exists(done));
    EXPECT_TRUE(fs::exists(other)) << "not kv's";
}

} // namespace
