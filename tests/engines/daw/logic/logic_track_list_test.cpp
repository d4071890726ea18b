/*
 * Tests how Logic's tracks are read and selected, on two levels. The parser tests feed literal
 * script output straight to the parsing functions and compare the records or tracks that come
 * back. The driver tests build a LogicSong, whose driver runs its scripts through the fake
 * osascript, sends its HTTP requests to a recording server and waits on a fake clock. They then
 * compare the returned tracks with what the tools, the server log and the clock recorded. A song
 * has to outlive the reads it starts, because the driver works on the song's clock and processes.
 */
#include "engines/daw/logic/logic_driver.h"
#include "engines/daw/logic/logic_track_list_scripts.h"

#include "base/async/errors.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "log_capture.h"
#include "logic_fixtures.h"
#include "run_task.h"
#include "standin_processes.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The local server as far as the Mixer render goes: records each GET, answers or fails.
class RecordingLocalServer final : public LocalServerApi {
public:
    // Kept apart from the server because the driver gets a new server from each factory call. All
    // of them write to this one log, so the records outlive any single server and a test can
    // change the answers beforehand.
    struct Log {
        QStringList gets;
        std::vector<HttpBounds> bounds;
        // Makes get and post throw, but only after the request is recorded, so failed requests
        // still count in gets and posts.
        bool fails = false;
        std::vector<nlohmann::json> posts;
        nlohmann::json postAnswer = {{"failed", nlohmann::json::array()}};
        // Runs after the POST is recorded and before it is answered, so a test can see what had
        // happened by the time the request arrived.
        std::function<void()> onPost;
    };
    explicit RecordingLocalServer(std::shared_ptr<Log> log) : log_(std::move(log)) {}

    // As this is a coroutine, the exception is kept in the task and reaches the caller when the
    // task is awaited, not at the call itself.
    QCoro::Task<HttpResponse> get(const QString &path) override {
        log_->gets.append(path);
        if (log_->fails) {
            throw CompanionHttpError(u"local server unreachable"_s);
        }
        co_return HttpResponse{200, QByteArray("{}"), nlohmann::json::object()};
    }
    QCoro::Task<HttpResponse> post(const QString &path, std::optional<nlohmann::json> data,
                                   QueryParameters) override {
        // A POST without data is recorded with a null body, so the "body" key is there for every
        // entry. Query parameters are not recorded.
        log_->posts.push_back({{"path", path.toStdString()}, {"body", data.value_or(nlohmann::json())}});
        if (log_->onPost) {
            log_->onPost();
        }
        if (log_->fails) {
            throw CompanionHttpError(u"local server unreachable"_s);
        }
        co_return HttpResponse{200, QByteArray::fromStdString(log_->postAnswer.dump()), log_->postAnswer};
    }

private:
    std::shared_ptr<Log> log_;
};

// Logic as one of the fixture's variants plays it, through the real fake-osascript.
struct LogicSong {
    explicit LogicSong(const std::string &variant, const nlohmann::json &extraRules = nlohmann::json::array()) {
        tools.setRules(test::logicRulesWith(variant, extraRules));
    }

    std::shared_ptr<LogicDriver> driver() {
        // Each call makes a new driver with an empty process name cache. The factory lambda holds
        // its own shared pointer to the log, so it stays valid for as long as the driver keeps it.
        LogicServices services{clock, processes, std::make_shared<LogicProcessNameCache>(),
                               [log = server](HttpBounds bounds) {
                                   log->bounds.push_back(bounds);
                                   return std::make_unique<RecordingLocalServer>(log);
                               },
                               u"/usr/local/bin/cliclick"_s, u"/Applications/Kavrin.app/Contents/MacOS/Kavrin"_s};
        return LogicDriver::create(std::move(services));
    }

    // The steps the scripts named, in the order they ran.
    QStringList scriptSteps() const {
        QStringList steps;
        for (const auto &call : tools.calls()) {
            if (call.tool == u"osascript") {
                // The script is the second osascript argument and its first line is the step's
                // marker, so a script starting "-- kavrin:mixerScrape" is listed under that line.
                // Calls to other tools are left out, and a missing argument gives an empty entry.
                steps.append(call.args.value(1).section(u'\n', 0, 0));
            }
        }
        return steps;
    }

    test::FakeTools tools;
    // Takes its environment from tools, so tools must stay declared above it: members are
    // initialised in declaration order.
    test::StandInProcesses processes{tools.processEnvironment()};
    test::FakeClock clock;
    std::shared_ptr<RecordingLocalServer::Log> server = std::make_shared<RecordingLocalServer::Log>();
};

// Holds only what differs from track to track; expectTracks checks the values that all tracks
// share.
struct Expected {
    QString id;
    QString name;
    QString input;
    QString output;
    bool exportable;
};

void expectTracks(const std::vector<TrackModel> &tracks, const std::vector<Expected> &expected, bool selected) {
    // Guards the indexing below. A failed ASSERT leaves only this helper, so the calling test
    // carries on with its next checks.
    ASSERT_EQ(tracks.size(), expected.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        SCOPED_TRACE(expected[i].name.toStdString());
        EXPECT_EQ(tracks[i].id, expected[i].id);
        EXPECT_EQ(tracks[i].name, expected[i].name);
        EXPECT_EQ(tracks[i].input, expected[i].input);
        EXPECT_EQ(tracks[i].output, expected[i].output);
        EXPECT_EQ(tracks[i].isExportable, expected[i].exportable);
        EXPECT_EQ(tracks[i].selected, selected);
        EXPECT_EQ(tracks[i].type, TrackType::audio);
        EXPECT_EQ(tracks[i].color, logicTrackColor);
        EXPECT_TRUE(tracks[i].category.isEmpty());
        EXPECT_TRUE(tracks[i].parent.isEmpty());
    }
}

// Values may contain the separators, so a line can't simply be split at commas or colons. In the
// lookalike case the name runs up to the last ", Solo: ", which gives "A, Solo: on, Input: B". The
// torn line still yields a record, with Solo set to "Not Found", so the strip after it stays
// second.
TEST(LogicTrackList, ParsesStripLinesAtTheirKeysOnly) {
    const struct {
        const char *name;
        QString text;
        std::vector<StripRecord> expected;
    } cases[] = {
        {"nothing reported", u"  \n"_s, {}},
        {"noise around the marked lines",
         u"1440, 900\n@@MIXER@@\n@@STRIP@@Track Name: Kick, Solo: on, Input: Input 1, Output: Stereo Out\nstray\n"_s,
         {{{u"Track Name"_s, u"Kick"_s}, {u"Solo"_s, u"on"_s}, {u"Input"_s, u"Input 1"_s}, {u"Output"_s, u"Stereo Out"_s}}}},
        {"a comma, a colon and a bar in the name",
         u"@@STRIP@@Track Name: Intro: Pads, Strings | Hi, Solo: off, Input: Input 3-4, Output: Out\r\n"_s,
         {{{u"Track Name"_s, u"Intro: Pads, Strings | Hi"_s}, {u"Solo"_s, u"off"_s}, {u"Input"_s, u"Input 3-4"_s},
           {u"Output"_s, u"Out"_s}}}},
        {"a name that looks like the keys",
         u"@@STRIP@@Track Name: A, Solo: on, Input: B, Solo: missing value, Input: Not Found, Output: Not Found\n"_s,
         {{{u"Track Name"_s, u"A, Solo: on, Input: B"_s}, {u"Solo"_s, u"missing value"_s},
           {u"Input"_s, u"Not Found"_s}, {u"Output"_s, u"Not Found"_s}}}},
        {"a colon in the descriptions stays in the value",
         u"@@STRIP@@Track Name: Pads, Solo: off, Input: Bus 2: Pads, Output: Bus 1: Out\n"_s,
         {{{u"Track Name"_s, u"Pads"_s}, {u"Solo"_s, u"off"_s}, {u"Input"_s, u"Bus 2: Pads"_s},
           {u"Output"_s, u"Bus 1: Out"_s}}}},
        {"a broken line still takes its place",
         u"@@STRIP@@Track Name: Torn\n@@STRIP@@Track Name: B, Solo: off, Input: I, Output: O\n"_s,
         {{{u"Track Name"_s, u"Torn"_s}, {u"Solo"_s, u"Not Found"_s}},
          {{u"Track Name"_s, u"B"_s}, {u"Solo"_s, u"off"_s}, {u"Input"_s, u"I"_s}, {u"Output"_s, u"O"_s}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseTrackInfo(c.text), c.expected);
    }
}

// Ids are positions in the Mixer, counted before strips are dropped. Records 2 and 3 have no
// readable Solo state and give no track, yet B keeps id 4 rather than becoming 2.
TEST(LogicTrackList, SkippedStripsStillUseUpTheirNumbers) {
    const std::vector<StripRecord> records = {
        {{u"Track Name"_s, u"A"_s}, {u"Solo"_s, u"off"_s}, {u"Input"_s, u"In 1"_s}, {u"Output"_s, u"Out"_s}},
        {{u"Track Name"_s, u"Master"_s}, {u"Solo"_s, u"missing value"_s}},
        {{u"Track Name"_s, u"Unread"_s}, {u"Solo"_s, u"Not Found"_s}},
        {{u"Track Name"_s, u"B"_s}, {u"Solo"_s, u"on"_s}, {u"Input"_s, u"In 2"_s}, {u"Output"_s, u"Out"_s}},
    };
    // The second argument lists the exportable names: B is in it and A is not, hence true and
    // false.
    expectTracks(tracksFromStripRecords(records, {u"B"_s}),
                 {{u"1"_s, u"A"_s, u"In 1"_s, u"Out"_s, false}, {u"4"_s, u"B"_s, u"In 2"_s, u"Out"_s, true}}, false);
}

// The number may use a point or a comma and is multiplied by 1000, so "44,1 kHz" gives 44100.
// Empty text, zero, a negative number, a missing number, two lines or an error message all fall
// back to 44100.
TEST(LogicTrackList, ReadsTheSampleRate) {
    const struct {
        QString text;
        int rate;
    } cases[] = {
        {u"48 kHz\n"_s, 48000},     {u"44,1 kHz"_s, 44100}, {u"88.2 kHz"_s, 88200}, {u"192 kHz"_s, 192000},
        {u""_s, 44100},             {u"0 kHz"_s, 44100},    {u"-48 kHz"_s, 44100},  {u"kHz"_s, 44100},
        {u"48 kHz\n96 kHz\n"_s, 44100},
        {u"execution error: System Events got an error: Can’t get window 1. (-1719)"_s, 44100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(sampleRateFromText(c.text), c.rate);
    }
}

// Only the first bar separates the selected flag from the name, so "true|A|B" is the selected
// track "A|B". The nameless header adds no name but uses up number 2, which makes "Vox: Lead"
// number 4. A flag of "missing value" counts as not selected, though the name is still listed.
TEST(LogicTrackList, ReadsTrackHeadersWhole) {
    const QString stdErr = u"@@TRACKS@@\n@@TRACK@@true|A|B\n@@NONAME@@\n@@TRACK@@false|Intro, Pad\n"
                           "@@TRACK@@true|Vox: Lead\n@@TRACK@@missing value|Loose\n"_s;
    EXPECT_EQ(trackNamesFromTrackView(stdErr), (QStringList{u"A|B"_s, u"Intro, Pad"_s, u"Vox: Lead"_s, u"Loose"_s}));
    expectTracks(selectedTracksFromHeaders(stdErr),
                 {{u"1"_s, u"A|B"_s, {}, {}, true}, {u"4"_s, u"Vox: Lead"_s, {}, {}, true}}, true);
    // Without the header line the script never got to report.
    EXPECT_TRUE(selectedTracksFromHeaders(u"@@TRACK@@true|A\n"_s).empty());
    // A header line with no tracks after it gives an empty list, and the error text before it is
    // not taken for a name.
    EXPECT_TRUE(trackNamesFromTrackView(u"execution error: System Events got an error: no access\n@@TRACKS@@"_s)
                    .isEmpty());
}

TEST(LogicTrackList, ReadsEveryStripOfTheSong) {
    for (const std::string variant : {"song", "creator-studio"}) {
        SCOPED_TRACE(variant);
        LogicSong song(variant);
        test::LogCapture log;
        // The temporary driver lives until the end of this full expression, so it is still there
        // while runTask finishes the read.
        const std::vector<TrackModel> tracks = test::runTask(song.driver()->getAllTracks());

        // Id 5 is absent because that strip gives no track, and the later ones keep their
        // positions. The two Bass tracks differ by id, not by name. Click is read from the Mixer
        // but is not among the exportable names logged below.
        expectTracks(tracks,
                     {{u"1"_s, u"Kick"_s, u"Input 1"_s, u"Stereo Out"_s, true},
                      {u"2"_s, u"Snare"_s, u"Input 2"_s, u"Stereo Out"_s, true},
                      {u"3"_s, u"Pads, Strings"_s, u"Input 3-4"_s, u"Bus 1: Pads"_s, true},
                      {u"4"_s, u"Lead \"Vox\""_s, u"Input 5"_s, u"Stereo Out"_s, true},
                      {u"6"_s, u"Bass"_s, u"Input 6"_s, u"Stereo Out"_s, true},
                      {u"7"_s, u"Bass"_s, u"Input 7"_s, u"Stereo Out"_s, true},
                      {u"8"_s, u"Click"_s, u"Input 8"_s, u"Stereo Out"_s, false}},
                     false);
        EXPECT_EQ(song.scriptSteps(),
                  (QStringList{u"-- kavrin:tracksArea"_s, u"-- kavrin:showMixerAndAllTracks"_s,
                               u"-- kavrin:mixerScrape"_s, u"-- kavrin: focus"_s, u"-- kavrin:duplicateNames"_s,
                               u"-- kavrin:showMixerTracksOnly"_s}))
            << "the duplicate Bass is warned about once";
        EXPECT_EQ(log.messages().filter(u"Duplicate track names found: Bass"_s).size(), 1);
        EXPECT_TRUE(log.contains(u"Exportable tracks names: Kick, Snare, Pads, Strings, Lead \"Vox\", Bass, Bass"_s));
        EXPECT_EQ(song.server->gets, QStringList{u"/render_mixer"_s});
        // Bounds are recorded when a server is made, not for each GET, so the first entry is the
        // one to compare with the render's limit.
        ASSERT_FALSE(song.server->bounds.empty());
        EXPECT_EQ(song.server->bounds[0].receive, std::chrono::milliseconds(60s)) << "the render's limit";
        // The whole read asks the clock for a single one-second wait; an added pause would make
        // this list longer.
        EXPECT_EQ(song.clock.delays(), std::vector<std::chrono::milliseconds>{1s});
    }
}

// A soloed strip is cleared on every strip, once, before the list is made; a failed clear is only
// logged; nothing soloed, nothing cleared.
TEST(LogicTrackList, ClearsSoloBeforeTheListIsMade) {
    // Answers the Mixer scrape with one strip whose Solo is off, which leaves nothing to clear.
    const nlohmann::json unsoloed = nlohmann::json::array(
        {{{"tool", "osascript"},
          {"contains", "-- kavrin:mixerScrape"},
          {"stderr", "@@MIXER@@\n@@STRIP@@Track Name: Kick, Solo: off, Input: In 1, Output: Out\n"}}});
    // Lets the button script report Kick as failed too, so in that case Kick fails both in the
    // server's answer and in the script.
    const nlohmann::json passFails = nlohmann::json::array(
        {{{"tool", "osascript"}, {"contains", "-- kavrin:stripButtonPass"}, {"stderr", "@@FAIL@@Kick|10|20\n"}}});
    const struct {
        const char *name;
        nlohmann::json rules;
        nlohmann::json serverAnswer;
        bool cleared;
        bool logsFailure;
    } cases[] = {
        {"the local server clears it", nlohmann::json::array(), {{"failed", nlohmann::json::array()}}, true, false},
        {"Kick stays soloed", passFails, {{"failed", {"Kick"}}}, true, true},
        {"nothing soloed", unsoloed, {{"failed", nlohmann::json::array()}}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogicSong song("song", c.rules);
        song.server->postAnswer = c.serverAnswer;
        QStringList stepsBeforeClear;
        // Copies the list of steps at the moment the POST arrives. Checking the steps after the
        // read could not show that the clear came before the later scripts.
        song.server->onPost = [&] { stepsBeforeClear = song.scriptSteps(); };
        test::LogCapture log;
        const std::vector<TrackModel> tracks = test::runTask(song.driver()->getAllTracks());
        EXPECT_FALSE(tracks.empty());
        // No request was made in this case, so the checks on posts[0] below must not be reached.
        if (!c.cleared) {
            EXPECT_TRUE(song.server->posts.empty());
            continue;
        }
        ASSERT_EQ(song.server->posts.size(), 1u);
        EXPECT_EQ(song.server->posts[0]["path"], "/set_strip_buttons");
        // One request with "all" set covers every strip, which is why a single POST is expected.
        EXPECT_EQ(song.server->posts[0]["body"]["all"], true);
        EXPECT_EQ(song.server->posts[0]["body"]["engaged"], false);
        EXPECT_EQ(stepsBeforeClear, (QStringList{u"-- kavrin:tracksArea"_s, u"-- kavrin:showMixerAndAllTracks"_s,
                                                 u"-- kavrin:mixerScrape"_s, u"-- kavrin: focus"_s}));
        // The failure is logged once at most, and the non-empty list checked above shows that it
        // does not stop the read.
        EXPECT_EQ(log.messages().filter(u"Pre-flight un-solo failed: "_s).size(), c.logsFailure ? 1 : 0);
    }
}

TEST(LogicTrackList, AFailingMixerRenderDoesNotStopTheScrape) {
    LogicSong song("song");
    // This flag fails the un-solo POST as well as the render's GET, and the read still returns the
    // same seven tracks. The single recorded GET shows that the render is not retried.
    song.server->fails = true;
    EXPECT_EQ(test::runTask(song.driver()->getAllTracks()).size(), 7u);
    EXPECT_EQ(song.server->gets.size(), 1);
}

// Covers two ways of failing: with "no-logic" not one script runs, while with "refused" scripts
// run but yield no tracks. The same driver then answers the other two reads with an empty
// selection and the fallback rate.
TEST(LogicTrackList, AnswersNoTracksWhenLogicCantBeRead) {
    const struct {
        std::string variant;
        bool scriptsRun;
    } cases[] = {{"no-logic", false}, {"refused", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variant);
        LogicSong song(c.variant);
        const auto driver = song.driver();
        EXPECT_TRUE(test::runTask(driver->getAllTracks()).empty());
        // Checked before the selection and rate are read, so the steps seen here come from
        // getAllTracks alone.
        EXPECT_EQ(!song.scriptSteps().isEmpty(), c.scriptsRun);
        EXPECT_FALSE(song.scriptSteps().contains(u"-- kavrin:duplicateNames"_s));
        EXPECT_TRUE(test::runTask(driver->getSelectedTracks()).empty());
        EXPECT_EQ(test::runTask(driver->getDefaultSampleRate()), 44100);
    }
}

TEST(LogicTrackList, ReadsTheSelectionAndTheRate) {
    for (const std::string variant : {"song", "creator-studio"}) {
        SCOPED_TRACE(variant);
        LogicSong song(variant);
        const auto driver = song.driver();
        // The ids match those getAllTracks gives the same tracks. Only the Bass with id 6 is
        // selected, not its namesake with id 7. Track headers carry no input or output, so both
        // stay empty.
        expectTracks(test::runTask(driver->getSelectedTracks()),
                     {{u"1"_s, u"Kick"_s, {}, {}, true},
                      {u"3"_s, u"Pads, Strings"_s, {}, {}, true},
                      {u"6"_s, u"Bass"_s, {}, {}, true}},
                     true);
        test::LogCapture log;
        EXPECT_EQ(test::runTask(driver->getDefaultSampleRate()), 48000);
        EXPECT_TRUE(log.contains(u"Default sample rate result: 48000"_s));
    }
}

// The selection's targets go into the script as string literals: two names stay two whole
// names, and a name holding quotes stays one name.
TEST(LogicTrackList, SelectsTracksByTheirWholeNames) {
    const struct {
        QStringList names;
        // In the second case the name holds quotes and a comma. Each inner quote gets a backslash,
        // so the script sees a list of one name, not Kick and Snare. A backslash in a name is
        // doubled for the same reason.
        QString targetsLine;
    } cases[] = {
        {{u"Kick"_s, u"Kick 2"_s}, u"set targets to {\"Kick\", \"Kick 2\"}"_s},
        {{u"Kick\", \"Snare"_s}, u"set targets to {\"Kick\\\", \\\"Snare\"}"_s},
        {{u"Back\\slash"_s}, u"set targets to {\"Back\\\\slash\"}"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.targetsLine.toStdString());
        LogicSong song("song");
        std::vector<TrackModel> tracks;
        for (const QString &name : c.names) {
            TrackModel::Args args;
            // Only the name is filled in, so the script's targets can come from nothing else.
            args.name = name;
            tracks.emplace_back(args);
        }
        test::runTask(song.driver()->selectTracks(tracks));
        const auto calls = song.tools.calls();
        ASSERT_FALSE(calls.empty());
        // Relies on the selection script being the last tool call that selectTracks makes.
        const auto &script = calls.back();
        ASSERT_EQ(script.tool, u"osascript"_s);
        ASSERT_EQ(script.args.size(), 2);
        EXPECT_EQ(script.args[1].section(u'\n', 0, 1), u"-- kavrin:selectTracks\n"_s + c.targetsLine);
        // AppleScript ignores case when comparing text unless told otherwise, so without this
        // block a track named "kick" would be selected too.
        EXPECT_TRUE(script.args[1].contains(u"considering case"_s)) << "\"kick\" is not \"Kick\"";
    }
}

// Letting the driver go while it waits for the Mixer ends the read with CancelledError.
TEST(LogicTrackList, ClosingTheDriverEndsAReadAtItsWait) {
    LogicSong song("song");
    // In manual mode time moves only through advance, which holds the read at its wait until the
    // test has closed the driver.
    test::FakeClock clock(test::FakeClock::Mode::manual);
    LogicServices services{clock, song.processes, std::make_shared<LogicProcessNameCache>(), {}, {}, {}};
    auto driver = LogicDriver::create(std::move(services));
    auto reading = driver->getAllTracks();
    // The read must have reached its wait before the close; otherwise the test would cover a
    // cancel at some earlier point.
    ASSERT_TRUE(test::spinUntil([&] { return clock.nextDueIn().has_value(); }));
    driver->close();
    // Drops the test's own reference while the read is still pending, so the read has to cope with
    // the driver being let go.
    driver.reset();
    // Makes the one-second wait fall due after the close, so the read resumes and must end with
    // CancelledError rather than go on to the Mixer.
    clock.advance(1s);
    EXPECT_THROW(test::runTask(std::move(reading)), CancelledError);
}

} // namespace
} // namespace kavrin
