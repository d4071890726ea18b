/*
 * Runs the Logic driver's bounce and export from job to result, with a fake in place of Logic
 * Pro's scripts and a real local server child for the solo and mute buttons. A test shapes the
 * model and print in a Bounce, queues the files that Logic is to leave behind, and calls run(),
 * which builds the job, waits for the driver and puts the outcome into the print. It then compares
 * the recorded paths, scripts, button requests and waits. The queue and any stop hook must be set
 * before run(). Script builders and setting tables are also checked on their own.
 */
#include "base/async/errors.h"
#include "engines/daw/logic/logic_bounce_scripts.h"
#include "engines/daw/logic/logic_driver.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "base/utils/name_utils.h"
#include "engines/repositories/local_server_repository.h"
#include "local_server_child.h"
#include "logic_fixtures.h"
#include "fake_clock.h"
#include "golden.h"
#include "log_capture.h"
#include "print_bounce.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using PlainJson = nlohmann::json;

// Plays Logic Pro for the bounce: runs as "Logic Pro", records every script, and at each click on
// "Bounce" or "Export" leaves the next files of `writes` in the output folder.
class FakeLogic final : public ProcessRunner {
public:
    // Bounce sets this to its output folder; the fake joins it with each queued name.
    QString folder;
    // One entry is used up per click, in order, and may hold several files. With nothing queued a
    // click writes nothing, which is how the tests stage a failed bounce.
    std::deque<QStringList> writes;
    // The bounce window stays this many checks before it closes.
    int bouncingChecks = 0;
    // Called once a step has had its effect but before its result goes back, so a stop requested
    // here at startBounce comes when the file is already on disk.
    std::function<void(const QString &step)> onScript;
    // Holds the full texts given to osascript, in order. Calls to pgrep are not recorded, so an
    // empty list doesn't mean that no process was run.
    QStringList scripts;

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        if (request.program == u"pgrep"_s) {
            // Exit code 0 means that the process was found. Any other arguments give 1, so the
            // driver has to ask for the exact name "Logic Pro".
            co_return ProcessResult{request.args == QStringList{u"-x"_s, u"Logic Pro"_s} ? 0 : 1, {}, {}};
        }
        if (request.program != u"osascript"_s) {
            co_return ProcessResult{1, {}, u"no such tool"_s};
        }
        // The script text is the second argument; value() gives an empty text if there is none.
        const QString script = request.args.value(1);
        scripts << script;
        const QString step = stepOf(script);
        ProcessResult result;
        // A bounce through the master and an export without it are the two steps that create
        // files, and both draw on the same queue.
        if ((step == u"startBounce"_s || step == u"exportWithoutMaster"_s) && !writes.empty()) {
            for (const QString &name : writes.front()) {
                QFile file(folder + u"/"_s + name);
                file.open(QIODevice::WriteOnly);
                // Twelve bytes, so the file isn't empty. The same bytes go into .aif and .mp3
                // files, as the tests compare names and not sound.
                file.write("RIFF0000WAVE");
            }
            writes.pop_front();
        }
        if (step == u"bounceWindow"_s) {
            // The answer goes to stdErr, not stdOut. The count drops after the comparison: a value
            // of 3 gives true three times, and the fourth check gives false.
            result.stdErr = bouncingChecks-- > 0 ? u"true\n"_s : u"false\n"_s;
        }
        if (onScript) {
            onScript(step);
        }
        co_return result;
    }

    // Each script names its step in its first line, and the marker before the name is 10
    // characters long: "-- kavrin:startBounce" gives startBounce. A script without the marker
    // gives an empty text.
    static QString stepOf(const QString &script) {
        const QString first = script.section(u'\n', 0, 0);
        return first.startsWith(u"-- kavrin:"_s) ? first.mid(10) : QString();
    }
    // Keeps one entry per script, so positions match those in scripts even where a step has no
    // name.
    QStringList steps() const {
        QStringList all;
        for (const QString &script : scripts) {
            all << stepOf(script);
        }
        return all;
    }
    QStringList scriptsOf(const QString &step) const {
        QStringList found;
        for (const QString &script : scripts) {
            if (stepOf(script) == step) {
                found << script;
            }
        }
        return found;
    }
};

// The quality matters for MP3 alone in these tests; the other formats leave it at its default.
std::shared_ptr<MultipleAudioFormatModel> format(AudioFormat audioFormat, int sampleRate, int bitDepth,
                                                 MP3Quality quality = MP3Quality::high) {
    auto made = MultipleAudioFormatModel::create();
    made->audioFormat = audioFormat;
    made->sampleRate = sampleRate;
    made->bitDepth = bitDepth;
    made->mp3Quality = quality;
    return made;
}

TrackModel track(const QString &name, bool selected = true) {
    TrackModel made;
    made.name = name;
    made.selected = selected;
    return made;
}

// A driver against the fake Logic and the real local server, which answers the strip buttons as
// set and records each request.
struct Bounce {
    // Must stay ahead of folder, whose initial value reads temp.path(): members are set up in the
    // order of their declaration. The directory is deleted with the fixture.
    QTemporaryDir temp;
    QString folder = temp.path() + u"/Bounces"_s;
    // Keeps the waits that the driver asks for, which tests read through delays() instead of
    // spending real time.
    test::FakeClock clock;
    // The local server's call limits pass only when a test moves this clock.
    test::FakeClock httpClock{test::FakeClock::Mode::manual};
    test::LocalServerChild server{test::LocalServerChild::Recording::on};
    FakeLogic logic;
    std::shared_ptr<LogicDriver> driver;
    std::shared_ptr<ExportDataModel> model = ExportDataModel::create();
    std::shared_ptr<PrintModel> print;
    // Its token goes into each run(). Tests cancel it either before the run or from onScript in
    // the middle of it.
    CancellationSource stop;

    // The defaults give the names the tests expect: base name Song and print Drums make
    // Song_Drums, with Kick and Snare both selected.
    Bounce() {
        QDir().mkpath(folder);
        logic.folder = folder;
        driver = LogicDriver::create(LogicServices{
            clock, logic, std::make_shared<LogicProcessNameCache>(),
            [this](HttpBounds bounds) {
                // Reads the server and clock through this, so the fixture has to stay where it is
                // for as long as the driver can call back.
                return std::make_unique<LocalServerRepository>(server.address(), httpClock, bounds);
            },
            {}, {}});
        model->baseFileName = u"Song"_s;
        model->location = LocationModel{false, folder};
        PrintModel::Args args;
        args.name = u"Drums"_s;
        args.selected = true;
        args.tracks = {track(u"Kick"_s), track(u"Snare"_s)};
        print = PrintModel::create(args);
    }
    // Closes the driver while the server, clocks and fake still exist, since members are destroyed
    // after this body has run.
    ~Bounce() { driver->close(); }

    // The job is built from model and print at this point, so tests make their changes first. The
    // files end up in print->paths, and a failed bounce comes out as a thrown Failure.
    void run() { test::bounceInto(*print, driver->bounceMix(PrintJob::of(*model, *print), stop.token())); }
    QString path(const QString &name) const { return folder + u"/"_s + name; }
    std::vector<QString> paths(const QStringList &names) const {
        std::vector<QString> all;
        for (const QString &name : names) {
            all.push_back(path(name));
        }
        return all;
    }
    // Creates what is already in the output folder before the run. An entry ending in a slash
    // becomes a folder, any other a small file.
    void premake(const QStringList &entries) const {
        for (const QString &entry : entries) {
            if (entry.endsWith(u'/')) {
                QDir().mkpath(path(entry));
            } else {
                QFile file(path(entry));
                file.open(QIODevice::WriteOnly);
                file.write("old");
            }
        }
    }
    // Turns the server's record into short lines such as "solo on Kick, Snare" or "solo off
    // <all>", in the order of the requests.
    QStringList stripRequests() const { return test::stripRequests(server.recordedDaw()); }
};

// ---- File names -------------------------------------------------------------------------------

struct NameCase {
    const char *label;
    // Entries for premake(), so a trailing slash makes a folder.
    QStringList premade;
    bool usePrefixSampleRate;
    bool twoFormats;
    // Used twice: as the files that the fake leaves and as the paths that the print must have
    // recorded.
    QStringList written;
};

class LogicBounceNames : public testing::TestWithParam<NameCase> {};

TEST_P(LogicBounceNames, NamesEachFileAndRecordsWhatWasWritten) {
    const NameCase &param = GetParam();
    Bounce bounce;
    bounce.premake(param.premade);
    bounce.model->usePrefixSampleRate = param.usePrefixSampleRate;
    bounce.model->multipleAudioFormats = {format(AudioFormat::wav, 48000, 24)};
    if (param.twoFormats) {
        bounce.model->multipleAudioFormats.push_back(format(AudioFormat::wav, 44100, 16));
    }
    for (const QString &name : param.written) {
        // One list per name, because each format is a bounce of its own with its own click.
        bounce.logic.writes.push_back({name});
    }

    bounce.run();

    EXPECT_EQ(bounce.print->paths, bounce.paths(param.written));
}

// The first format goes without a suffix unless usePrefixSampleRate is set; later ones carry rate
// and depth, so 44100 Hz at 16 bit gives 44-1k@16. A taken name gets the first free counter from 1
// up, whatever the extension: Song_Drums.wav and Song_Drums_1.aif lead to Song_Drums_2. A folder
// or a .L half takes the name as well. A lower-case .l, a longer name or other words in front do
// not.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicBounceNames,
    testing::Values(
        NameCase{"PlainFirstFormat", {}, false, true, {u"Song_Drums.wav"_s, u"Song_Drums_44-1k@16.wav"_s}},
        NameCase{"SuffixEverywhere", {}, true, true,
                 {u"Song_Drums_48k@24.wav"_s, u"Song_Drums_44-1k@16.wav"_s}},
        NameCase{"TakenOnce", {u"Song_Drums.wav"_s}, false, false, {u"Song_Drums_1.wav"_s}},
        NameCase{"TakenTwiceWhateverTheExtension",
                 {u"Song_Drums.wav"_s, u"Song_Drums_1.aif"_s}, false, false, {u"Song_Drums_2.wav"_s}},
        NameCase{"SplitChannelFileTakesTheName", {u"Song_Drums.L.wav"_s}, false, false,
                 {u"Song_Drums_1.wav"_s}},
        NameCase{"FolderTakesTheName", {u"Song_Drums/"_s}, false, false, {u"Song_Drums_1.wav"_s}},
        NameCase{"OtherNamesLeaveItFree",
                 {u"Song_Drums_48k@24.wav"_s, u"Old Song_Drums.wav"_s, u"Song_Drums.l.wav"_s}, false,
                 false, {u"Song_Drums.wav"_s}}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.label); });

TEST(LogicBounce, LongNameKeepsItsSuffixAndCounterWithinTheFileNameLimit) {
    Bounce bounce;
    // Alone already longer than the 255 bytes that the finished file name may have.
    bounce.print->name = QString(300, u'D');
    bounce.model->usePrefixSampleRate = true;
    bounce.model->multipleAudioFormats = {format(AudioFormat::wav, 48000, 24)};
    const QString clamped = clampBounceName(u"Song_"_s + bounce.print->name + u"_48k@24"_s, u"48k@24"_s);
    // Takes the first choice of name, so the driver has to add the counter 1 and shorten the name
    // again.
    bounce.premake({clamped + u".wav"_s});
    // The counter belongs to the part that must survive shortening. If it were cut off, the second
    // name would be the taken one again.
    const QString second = clampBounceName(u"Song_"_s + bounce.print->name + u"_48k@24_1"_s, u"48k@24_1"_s);
    bounce.logic.writes.push_back({second + u".wav"_s});

    bounce.run();

    ASSERT_EQ(bounce.print->paths, bounce.paths({second + u".wav"_s}));
    EXPECT_TRUE(second.endsWith(u"48k@24_1"_s));
    // Measured in UTF-8 bytes, not characters, with 5 more counted on top: the name itself may
    // have at most 250.
    EXPECT_LE(second.toUtf8().size() + 5, 255);
}

// With a single selected track in a one-file print the track name joins the file name. The
// fixture's default of two selected tracks leaves it out.
TEST(LogicBounce, OneSelectedTrackOfAOneFilePrintNamesTheFile) {
    Bounce bounce;
    bounce.print->tracks = {track(u"Kick"_s), track(u"Snare"_s, false)};
    // Set on the model itself, with no list of formats, so this also covers the single format that
    // applies then.
    bounce.model->audioFormat = AudioFormat::aiff;
    bounce.logic.writes.push_back({u"Song_Drums_Kick.aif"_s});

    bounce.run();

    EXPECT_EQ(bounce.print->paths, bounce.paths({u"Song_Drums_Kick.aif"_s}));
    EXPECT_EQ(bounce.stripRequests(), (QStringList{u"solo on Kick"_s, u"solo off <all>"_s}));
}

TEST(LogicBounce, SplitMonoBounceRecordsBothHalves) {
    Bounce bounce;
    bounce.print->format.channel = Channel::mono;
    // Both halves come from a single click, so they share one entry in the queue.
    bounce.logic.writes.push_back({u"Song_Drums.L.wav"_s, u"Song_Drums.R.wav"_s});

    bounce.run();

    EXPECT_EQ(bounce.print->paths, bounce.paths({u"Song_Drums.L.wav"_s, u"Song_Drums.R.wav"_s}));
    ASSERT_EQ(bounce.logic.scriptsOf(u"setPcmParams"_s).size(), 1);
    EXPECT_TRUE(bounce.logic.scriptsOf(u"setPcmParams"_s).front().contains(u"\"Split\""_s));
}

// ---- Prints, tracks and stopping ---------------------------------------------------------------

TEST(LogicBounce, IndividualFilesBounceEachSelectedTrackPerFormat) {
    Bounce bounce;
    bounce.print->format.individualTracks = true;
    bounce.print->tracks = {track(u"A"_s), track(u"B"_s, false), track(u"C"_s)};
    bounce.model->usePrefixSampleRate = true;
    bounce.model->multipleAudioFormats = {format(AudioFormat::wav, 48000, 24),
                                          format(AudioFormat::mp3, 44100, 16, MP3Quality::medium)};
    // Formats form the outer loop and tracks the inner one: A and C in the first format, then A
    // and C in the second. B is not selected and has no file.
    const QStringList written{u"Song_Drums_A_48k@24.wav"_s, u"Song_Drums_C_48k@24.wav"_s,
                              u"Song_Drums_A_44-1k@16.mp3"_s, u"Song_Drums_C_44-1k@16.mp3"_s};
    for (const QString &name : written) {
        bounce.logic.writes.push_back({name});
    }

    bounce.run();

    EXPECT_EQ(bounce.print->paths, bounce.paths(written));
    // Each bounce solos its own track and clears the solo before the next one starts, giving 2
    // formats times 2 tracks times 2 requests.
    EXPECT_EQ(bounce.stripRequests(),
              (QStringList{u"solo on A"_s, u"solo off <all>"_s, u"solo on C"_s, u"solo off <all>"_s,
                           u"solo on A"_s, u"solo off <all>"_s, u"solo on C"_s, u"solo off <all>"_s}));
    // Each bounce mutes the Click strip and unmutes it afterwards.
    EXPECT_EQ(bounce.logic.scriptsOf(u"clickStripMute"_s).size(), 8);
}

TEST(LogicBounce, MuteModeMutesTheTracksAndUnmutesThemAfterwards) {
    Bounce bounce;
    bounce.print->isSetSoloExport = false;
    bounce.logic.writes.push_back({u"Song_Drums.wav"_s});

    bounce.run();

    // Unmuting names the same tracks again, where the solo mode clears the whole project at once.
    EXPECT_EQ(bounce.stripRequests(),
              (QStringList{u"mute on Kick, Snare"_s, u"mute off Kick, Snare"_s}));
}

// B would be skipped anyway, so the log line about remaining tracks proves that the stop is looked
// at before the selection. The file finished for A still counts as written.
TEST(LogicBounce, StopDuringASelectedTrackIsHeardBeforeTheUnselectedOne) {
    Bounce bounce;
    test::LogCapture log;
    bounce.print->format.individualTracks = true;
    bounce.print->tracks = {track(u"A"_s), track(u"B"_s, false)};
    bounce.model->multipleAudioFormats = {format(AudioFormat::wav, 48000, 24),
                                          format(AudioFormat::wav, 44100, 16)};
    bounce.logic.writes.push_back({u"Song_Drums_A.wav"_s});
    bounce.logic.onScript = [&](const QString &step) {
        if (step == u"startBounce"_s) {
            bounce.stop.cancel();
        }
    };

    bounce.run();

    EXPECT_EQ(bounce.print->paths, bounce.paths({u"Song_Drums_A.wav"_s}));
    EXPECT_TRUE(log.contains(u"Bounce cancelled — skipping remaining tracks for Drums"_s));
    // A stop noticed among the tracks ends the print there, without reaching the check between
    // formats.
    EXPECT_FALSE(log.contains(u"skipping remaining formats"_s));
}

TEST(LogicBounce, StopDuringTheSecondFormatFinishesItAndStartsNoThird) {
    Bounce bounce;
    test::LogCapture log;
    bounce.model->multipleAudioFormats = {format(AudioFormat::wav, 48000, 24),
                                          format(AudioFormat::wav, 44100, 16),
                                          format(AudioFormat::aiff, 96000, 32)};
    bounce.logic.writes = {{u"Song_Drums.wav"_s}, {u"Song_Drums_44-1k@16.wav"_s}};
    int bounces = 0;
    bounce.logic.onScript = [&](const QString &step) {
        // The step is tested first, so the counter moves on startBounce alone and reaches 2 in the
        // second format.
        if (step == u"startBounce"_s && ++bounces == 2) {
            bounce.stop.cancel();
        }
    };

    bounce.run();

    EXPECT_EQ(bounce.print->paths, bounce.paths({u"Song_Drums.wav"_s, u"Song_Drums_44-1k@16.wav"_s}));
    EXPECT_EQ(bounce.logic.scriptsOf(u"startBounce"_s).size(), 2);
    EXPECT_TRUE(log.contains(u"Bounce cancelled — skipping remaining formats for Drums"_s));
    // The second bounce was let finish: its solo is cleared again.
    EXPECT_EQ(bounce.stripRequests().last(), u"solo off <all>"_s);
}

TEST(LogicBounce, AlreadyStoppedReturnsAfterTheFirstWaitWithoutTouchingLogic) {
    Bounce bounce;
    bounce.stop.cancel();

    bounce.run();

    EXPECT_TRUE(bounce.logic.scripts.isEmpty());
    // A single wait of one second: the stop is looked at after it, and no further wait follows.
    EXPECT_EQ(bounce.clock.delays(), std::vector<std::chrono::milliseconds>{1s});
}

TEST(LogicBounce, UnselectedPrintTouchesNothingInEitherMode) {
    for (const bool master : {true, false}) {
        Bounce bounce;
        bounce.model->includeMaster = master;
        bounce.print->selected = false;

        bounce.run();

        EXPECT_TRUE(bounce.logic.scripts.isEmpty()) << master;
        // Unlike a stopped print, an unselected one doesn't even spend the first wait.
        EXPECT_TRUE(bounce.clock.delays().empty()) << master;
    }
}

// ---- Failures ------------------------------------------------------------------------------------

struct FolderCase {
    const char *label;
    // Damages the model's location after the fixture has set it up with a good folder.
    std::function<void(Bounce &)> spoil;
    // Just a part of the message, since the full one may contain the path of the temporary folder.
    const char *text;
};

class LogicBounceFolder : public testing::TestWithParam<std::tuple<FolderCase, bool>> {};

// Runs each broken folder with and without the master, as both ways must refuse before a script or
// a strip request goes out.
TEST_P(LogicBounceFolder, FailsBeforeLogicIsTouched) {
    const auto &[param, master] = GetParam();
    Bounce bounce;
    bounce.model->includeMaster = master;
    param.spoil(bounce);

    try {
        bounce.run();
        FAIL() << "no failure";
    } catch (const Failure &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(param.text))) << error.what();
    }
    EXPECT_TRUE(bounce.logic.scripts.isEmpty());
    EXPECT_TRUE(bounce.server.recordedDaw().empty());
}

// Three folders times two modes make six tests. A folder name of one blank counts as no folder at
// all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicBounceFolder,
    testing::Combine(
        testing::Values(
            FolderCase{"NoLocation", [](Bounce &b) { b.model->location.reset(); },
                       "Print \"Drums\" has no output folder"},
            FolderCase{"EmptyFolder", [](Bounce &b) { b.model->location->customDirectory = u" "_s; },
                       "Print \"Drums\" has no output folder"},
            FolderCase{"MissingFolder",
                       [](Bounce &b) { b.model->location->customDirectory = b.folder + u"/gone"_s; },
                       "/gone does not exist"}),
        testing::Bool()),
    [](const auto &info) {
        // The mode is added to keep the names apart: NoLocationMaster and NoLocationExport.
        return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "Master" : "Export");
    });

// Nothing is queued, so the click leaves no file behind.
TEST(LogicBounce, BounceThatWritesNothingFailsNamingPrintAndFileWithLogicRestored) {
    Bounce bounce;

    try {
        bounce.run();
        FAIL() << "no failure";
    } catch (const Failure &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  u"The bounce of print \"Drums\" did not produce a finished file "_s +
                      bounce.path(u"Song_Drums.wav"_s));
    }
    EXPECT_TRUE(bounce.print->paths.empty());
    // The solo is cleared even though the bounce failed, and the Click strip below gets its second
    // script, the one that unmutes it.
    EXPECT_EQ(bounce.stripRequests(), (QStringList{u"solo on Kick, Snare"_s, u"solo off <all>"_s}));
    EXPECT_EQ(bounce.logic.steps().filter(u"clickStripMute"_s).size(), 2);
}

TEST(LogicBounce, BounceStillRunningAtTheKillLimitFailsThePrint) {
    Bounce bounce;
    bounce.driver->bounceKillLimit = 3s;
    // Far more checks than fit into 3 s, so the limit and not the window ends the wait.
    bounce.logic.bouncingChecks = 1000;

    EXPECT_THROW(bounce.run(), Failure);
    // 2 s before the first look, then looks 300 ms apart until 3 s have passed.
    EXPECT_EQ(bounce.logic.scriptsOf(u"bounceWindow"_s).size(), 5);
}

TEST(LogicBounce, BounceWindowIsWatchedUntilItCloses) {
    Bounce bounce;
    // Three checks find the window open and the fourth finds it closed, hence the 4 below.
    bounce.logic.bouncingChecks = 3;
    bounce.logic.writes.push_back({u"Song_Drums.wav"_s});

    bounce.run();

    EXPECT_EQ(bounce.logic.scriptsOf(u"bounceWindow"_s).size(), 4);
    EXPECT_EQ(bounce.print->paths.size(), 1);
}

// ---- Script texts -------------------------------------------------------------------------------

TEST(LogicBounceScripts, MatchTheirGoldenTexts) {
    const struct {
        std::function<QString()> build;
        const char *golden;
    } cases[] = {
        {[] {
             // Medium gives 96 for mono and 192 for stereo.
             const LogicMp3Rates rates = logicMp3Rates(MP3Quality::medium);
             return buildSetMp3ParametersScript(rates.mono, rates.stereo);
         },
         "logic_bounce/set_mp3_parameters_medium.applescript"},
        {[] {
             return buildSetPcmParamsScript(logicPcmFileType(AudioFormat::wav), logicMenuDigits(24),
                                            logicMenuDigits(44100), logicPcmFormat(Channel::mono), false);
         },
         "logic_bounce/set_pcm_params_mono_wav.applescript"},
        {[] { return buildStartBounceScript(u"Song_Drums_Lead \"Vox\" \\ end"_s, u"/Users/tester/Bounces"_s); },
         "logic_bounce/start_bounce_hostile_name.applescript"},
    };
    for (const auto &entry : cases) {
        test::expectMatchesGolden(entry.build(), QString::fromLatin1(entry.golden));
    }
}

TEST(LogicBounce, TrackNameWithQuotesReachesTheBounceWindowAsOneText) {
    Bounce bounce;
    bounce.print->tracks = {track(u"Lead \"Vox\""_s)};
    bounce.logic.writes.push_back({u"Song_Drums_Lead \"Vox\".wav"_s});

    bounce.run();

    EXPECT_EQ(bounce.print->paths, bounce.paths({u"Song_Drums_Lead \"Vox\".wav"_s}));
    const QStringList start = bounce.logic.scriptsOf(u"startBounce"_s);
    ASSERT_EQ(start.size(), 1);
    // Inside an AppleScript text a quote needs a backslash, or the name would end the text early.
    // The recorded path above keeps the plain quotes, so the escaping belongs to the script alone.
    EXPECT_TRUE(start.front().contains(u"set value of nameField to \"Song_Drums_Lead \\\"Vox\\\"\""_s));
}

struct MappingCase {
    MP3Quality quality;
    const char *mono;
    const char *stereo;
};

TEST(LogicBounceScripts, ControlsForEachSetting) {
    EXPECT_EQ(logicBounceExtension(AudioFormat::aiff), u".aif"_s);
    EXPECT_EQ(logicBounceExtension(AudioFormat::wav), u".wav"_s);
    EXPECT_EQ(logicBounceExtension(AudioFormat::mp3), u".mp3"_s);
    // The result is the first two digits of the rate, whatever its length: 44100 gives 44 and
    // 176400 gives 17.
    for (const auto &[rate, digits] : {std::pair{44100, "44"}, {48000, "48"}, {88200, "88"}, {96000, "96"},
                                       {176400, "17"}}) {
        EXPECT_EQ(logicMenuDigits(rate), QString::fromLatin1(digits));
    }
    // The stereo rate is twice the mono one at each quality.
    for (const MappingCase &entry : {MappingCase{MP3Quality::high, "160", "320"},
                                     MappingCase{MP3Quality::medium, "96", "192"},
                                     MappingCase{MP3Quality::low, "64", "128"}}) {
        EXPECT_EQ(logicMp3Rates(entry.quality).mono, QString::fromLatin1(entry.mono));
        EXPECT_EQ(logicMp3Rates(entry.quality).stereo, QString::fromLatin1(entry.stereo));
    }
    // Menu items count from 1, not 0.
    EXPECT_EQ((std::vector{logicBounceModeItem(Method::auto_), logicBounceModeItem(Method::offline),
                           logicBounceModeItem(Method::online)}),
              (std::vector{1, 2, 3}));
    // The overload setting sits between off and on, so on is item 3.
    EXPECT_EQ((std::vector{logicNormalizeItem(Normalize::off), logicNormalizeItem(Normalize::overload),
                           logicNormalizeItem(Normalize::on)}),
              (std::vector{1, 2, 3}));
}

TEST(LogicBounce, Mp3LeavesDepthRateAndAddToProjectAlone) {
    Bounce bounce;
    bounce.model->multipleAudioFormats = {format(AudioFormat::mp3, 48000, 24, MP3Quality::medium)};
    // Set on purpose: even with this wish the MP3 bounce must send no setPcmParams script.
    bounce.model->multipleAudioFormats.front()->addToProject = true;
    bounce.logic.writes.push_back({u"Song_Drums.mp3"_s});

    bounce.run();

    EXPECT_EQ(bounce.print->paths, bounce.paths({u"Song_Drums.mp3"_s}));
    EXPECT_TRUE(bounce.logic.scriptsOf(u"setPcmParams"_s).isEmpty());
    const QStringList mp3 = bounce.logic.scriptsOf(u"setMp3Parameters"_s);
    ASSERT_EQ(mp3.size(), 1);
    EXPECT_TRUE(mp3.front().contains(u"\"96 \""_s));
    EXPECT_TRUE(mp3.front().contains(u"\"192 \""_s));
}

// ---- Export without master ------------------------------------------------------------------------

struct ExportFixture : Bounce {
    // Runs after the Bounce constructor and replaces its tracks. The unselected Snare sits between
    // two selected ones, so a test can see that it is left out.
    ExportFixture() {
        model->includeMaster = false;
        print->tracks = {track(u"Kick"_s), track(u"Snare"_s, false), track(u"Bass"_s)};
    }
    // Gives an empty text unless there was exactly one export, so the checks on its content fail
    // both for none and for two.
    QString exportScript() const {
        const QStringList found = logic.scriptsOf(u"exportWithoutMaster"_s);
        return found.size() == 1 ? found.front() : QString();
    }
};

TEST(LogicExportWithoutMaster, OnePrintExportsOnceNamedBaseAndPrintWithTheFirstFormat) {
    ExportFixture bounce;
    // Begins with the same text as the export's name but was there before, so it must not appear
    // among the recorded paths.
    bounce.premake({u"SongDrums_old.wav"_s});
    // An export runs once, with the first of the three formats: the script asks for AIFF and 16,
    // and the other two have no effect.
    bounce.model->multipleAudioFormats = {format(AudioFormat::aiff, 48000, 16), format(AudioFormat::wav, 44100, 24),
                                          format(AudioFormat::mp3, 44100, 24)};
    bounce.logic.writes.push_back({u"SongDrums.aif"_s});

    bounce.run();

    EXPECT_EQ(bounce.logic.scriptsOf(u"exportWithoutMaster"_s).size(), 1);
    const QString script = bounce.exportScript();
    EXPECT_TRUE(script.contains(u"set value of lastField to \"SongDrums\""_s));
    EXPECT_TRUE(script.contains(u"\"AIFF\""_s));
    EXPECT_TRUE(script.contains(u"\"16\""_s));
    EXPECT_EQ(bounce.print->paths, bounce.paths({u"SongDrums.aif"_s}));
    // Only the print's selected tracks are selected in Logic.
    const QStringList select = bounce.logic.scriptsOf(u"selectTracks"_s);
    ASSERT_EQ(select.size(), 1);
    EXPECT_TRUE(select.front().contains(u"\"Kick\""_s));
    EXPECT_TRUE(select.front().contains(u"\"Bass\""_s));
    EXPECT_FALSE(select.front().contains(u"\"Snare\""_s));
}

TEST(LogicExportWithoutMaster, OpensTheExportByMenuOrByCommandE) {
    // One file per track opens the export with Command-E, a single print through the menu item,
    // and the other way must not be used as well.
    for (const bool individual : {false, true}) {
        ExportFixture bounce;
        bounce.print->format.individualTracks = individual;
        bounce.logic.writes.push_back({u"SongDrums.wav"_s});

        bounce.run();

        const QStringList steps = bounce.logic.steps();
        EXPECT_EQ(steps.contains(u"openExportSingle"_s), individual);
        EXPECT_EQ(steps.contains(u"openExportMulti"_s), !individual);
    }
    EXPECT_TRUE(buildOpenExportSingleScript().contains(u"keystroke \"e\" using command down"_s));
    EXPECT_TRUE(buildOpenExportMultiScript().contains(u"\"Selection as Audio File…\""_s));
}

TEST(LogicExportWithoutMaster, Mp3ExportsWaveAndSaysSo) {
    ExportFixture bounce;
    test::LogCapture log;
    bounce.model->audioFormat = AudioFormat::mp3;
    bounce.logic.writes.push_back({u"SongDrums.wav"_s});

    bounce.run();

    // The list shows the choices in the export window. MP3 is not among them, so WAVE is picked
    // and the file ends in .wav.
    EXPECT_TRUE(bounce.exportScript().contains(u"{\"AIFF\", \"WAVE\", \"CAF\"}), \"WAVE\")"_s));
    EXPECT_TRUE(log.contains(u"Logic without-master export has no MP3 option — exporting WAV instead"_s));
}

TEST(LogicExportWithoutMaster, ExportThatWritesNothingNewFails) {
    ExportFixture bounce;
    // The right name alone is not enough: the file was there before the export and nothing new
    // appears, so the print fails.
    bounce.premake({u"SongDrums.wav"_s});

    try {
        bounce.run();
        FAIL() << "no failure";
    } catch (const Failure &error) {
        // The message ends in an ellipsis because it gives the start of the expected names, not
        // one particular file.
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  u"The export of print \"Drums\" did not produce a finished file "_s +
                      bounce.path(u"SongDrums…"_s));
    }
}

// ---- Job in, result out ---------------------------------------------------------------------------

// The driver reads only the job and hands back only the result: the files Logic wrote, or the
// failure with the files written before it.
TEST(LogicBounceJob, ReturnsTheFilesWrittenOrTheFailure) {
    // An empty suffix gives the plain name Song_Drums.wav, any other is added after an underscore.
    const auto wav = [](int sampleRate, int bitDepth, QString suffix) {
        return PrintFormat{AudioFormatSettings{.bitDepth = bitDepth, .sampleRate = sampleRate}, std::move(suffix)};
    };
    const struct {
        const char *name;
        // Changes the common job built in the loop, so each case states just what differs from it.
        std::function<void(PrintJob &)> shape;
        std::deque<QStringList> writes;
        // Checked for failed prints too: in the case of the second track the file of Kick must
        // still be returned.
        std::vector<QString> paths;
        const char *failure;  // a part of it; none: the print succeeds
        // Counts the startBounce scripts. An export has none, while a bounce that writes nothing
        // still counts, as it was started.
        int bounces;
    } cases[] = {
        {"two formats, one file each", [&](PrintJob &job) { job.formats.push_back(wav(44100, 16, u"44-1k@16"_s)); },
         {{u"Song_Drums.wav"_s}, {u"Song_Drums_44-1k@16.wav"_s}},
         {u"Song_Drums.wav"_s, u"Song_Drums_44-1k@16.wav"_s}, nullptr, 2},
        {"one file per selected track", [](PrintJob &job) { job.individual = true; },
         {{u"Song_Drums_Kick.wav"_s}, {u"Song_Drums_Bass.wav"_s}},
         {u"Song_Drums_Kick.wav"_s, u"Song_Drums_Bass.wav"_s}, nullptr, 2},
        {"split mono halves", [](PrintJob &job) { job.channel = Channel::mono; },
         {{u"Song_Drums.L.wav"_s, u"Song_Drums.R.wav"_s}}, {u"Song_Drums.L.wav"_s, u"Song_Drums.R.wav"_s}, nullptr, 1},
        {"export of the selection", [](PrintJob &job) { job.includeMaster = false; },
         {{u"SongDrums.wav"_s}}, {u"SongDrums.wav"_s}, nullptr, 0},
        {"the second track writes nothing", [](PrintJob &job) { job.individual = true; },
         {{u"Song_Drums_Kick.wav"_s}}, {u"Song_Drums_Kick.wav"_s},
         "The bounce of print \"Drums\" did not produce a finished file", 2},
        {"no output folder", [](PrintJob &job) { job.location.reset(); }, {}, {},
         "Print \"Drums\" has no output folder", 0},
        {"nothing to bounce", [](PrintJob &job) { job.formats.clear(); }, {}, {}, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Bounce bounce;
        // Built by hand rather than from a model and print, which shows that the driver needs
        // nothing but the job.
        PrintJob job{.name = u"Drums"_s,
                     .tracks = {track(u"Kick"_s), track(u"Snare"_s, false), track(u"Bass"_s)},
                     .formats = {wav(48000, 24, QString())},
                     .baseFileName = u"Song"_s,
                     .location = LocationModel{false, bounce.folder}};
        c.shape(job);
        bounce.logic.writes = c.writes;

        // Called without bounceInto, so a failure arrives as a text in the result instead of being
        // thrown.
        const PrintResult result = test::runTask(bounce.driver->bounceMix(job, {}));

        std::vector<QString> paths;
        for (const QString &name : c.paths) {
            paths.push_back(bounce.path(name));
        }
        EXPECT_EQ(result.paths, paths);
        // A job without formats is no failure: it returns no paths and no text.
        EXPECT_EQ(result.failure.has_value(), c.failure != nullptr);
        if (c.failure) {
            EXPECT_TRUE(result.failure->contains(QString::fromUtf8(c.failure))) << result.failure->toStdString();
        }
        EXPECT_EQ(bounce.logic.scriptsOf(u"startBounce"_s).size(), c.bounces);
    }
}

} // namespace
} // namespace kavrin
