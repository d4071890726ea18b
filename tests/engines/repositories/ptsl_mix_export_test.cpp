/*
 * Runs the repository's mix export against a simulated Pro Tools and checks both what it hands
 * back (paths, files, failures) and what it sent on the way (PTSL requests, osascript runs,
 * notifications). The usual path starts from settings and a print model, which become a PrintJob;
 * exportMix sends it through a PtslClient to the simulator, and the result is put back on the
 * print. The fakes record what they are asked in order, and the assertions read those records
 * after the run. A repository holds on to its clocks and services, so each test closes or drops it
 * before they go.
 */
#include "engines/repositories/ptsl_repository.h"

#include "base/async/errors.h"
#include "engines/daw/bounce_completion.h"
#include "engines/repositories/mix_export_rules.h"
#include "engines/services/applescript_runner.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "platform/desktop_notifications.h"
#include "print_bounce.h"
#include "ptsl/ptsl_call.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <deque>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Plays osascript: each bounce-window poll takes the next answer (then `lastAnswer`). A run ends
// only once the PTSL calls in flight have been answered, as Pro Tools' bounce window closes only
// when the bounce is done, so a real-time export's answer and file are in before the flow looks.
class ScriptedOsascript final : public ProcessRunner {
public:
    // Used up from the front, and by poll scripts alone; any other script leaves the queue as it
    // is. Once it is empty, each further poll gets `lastAnswer`, so a test lists just the answers
    // that differ from it.
    std::deque<QString> pollAnswers;
    QString lastAnswer = QString::fromLatin1(bounceDoneMarker);
    // Filled when a run starts, not when it ends, so a script that is still waiting for its answer
    // is already counted.
    std::vector<QString> scripts;
    // Only ends a test whose call is held for good; no test relies on it passing.
    QDeadlineTimer answerGuard{20'000};

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        // The script text is taken as the second argument. `value` gives an empty string when
        // there is none, so a short argument list matches no script instead of failing here.
        const QString script = request.args.value(1);
        scripts.push_back(script);
        // The body runs before the condition is checked, so even with no call in flight the
        // coroutine suspends once and the event loop gets a turn in which PTSL answers can arrive.
        do {
            co_await QCoro::sleepFor(5ms);
        } while (ptsl_call::callsInFlight() > 0 && !answerGuard.hasExpired());
        ProcessResult result;
        if (script == buildBounceWindowPollScript()) {
            // The answer travels on stderr, which is where the flow reads the window state from.
            // Scripts other than the poll get a default result with no output.
            result.stdErr = pollAnswers.empty() ? lastAnswer : pollAnswers.front();
            if (!pollAnswers.empty()) {
                pollAnswers.pop_front();
            }
        }
        co_return result;
    }

    // Compares whole script texts, so a test must build the expected script with the same function
    // as the flow does.
    int count(const QString &script) const { return int(std::count(scripts.begin(), scripts.end(), script)); }
};

// Keeps one flat list for all notifications, so a test can compare the order of create, show and
// close across files and not just their number.
class RecordingNotifications final : public DesktopNotifications {
public:
    QStringList events;

    std::unique_ptr<DesktopNotification> create(const QString &title) override {
        events << u"create "_s + title;
        struct Recording final : DesktopNotification {
            // Points into the recorder that made it, so a notification must not be shown or closed
            // after that recorder is gone. In Fixture the recorder is declared before the
            // repository and is therefore destroyed after it.
            QStringList *events;
            void show(const QString &body) override { *events << u"show "_s + body; }
            void close() override { *events << u"close"_s; }
        };
        auto made = std::make_unique<Recording>();
        made->events = &events;
        return made;
    }
};

// An online track is one that cannot be bounced offline: when it is among the selected tracks, the
// export is expected to switch to real time by itself.
Json track(const std::string &name, bool online = false) {
    Json made = test::simTrack(name);
    made["track_attributes"]["is_online"] = online;
    return made;
}

// Wires a repository to the simulator and the fakes. The member order carries meaning:
// `sessionPath` is built from `temp`, and the clocks, runner and notifications come before the
// repository that refers to them, so they are destroyed after it.
struct Fixture {
    QTemporaryDir temp;
    QString sessionPath = temp.path() + u"/Song/Song.ptx"_s;
    test::FakeClock clock;
    // PTSL's limits pass only when a test moves this clock.
    test::FakeClock ptslClock{test::FakeClock::Mode::manual};
    ScriptedOsascript osascript;
    RecordingNotifications notifications;
    std::unique_ptr<test::PtslSim> sim;
    std::shared_ptr<PTSLRepository> repository;

    // `exportMix` sets how the simulator treats bounces, `script` holds rules that make chosen
    // commands fail or stay unanswered, and `timeouts` are the client's limits, measured on
    // `ptslClock`.
    explicit Fixture(Json exportMix = Json::object(), std::vector<Json> script = {},
                     PtslTimeouts timeouts = {}) {
        // The temporary directory holds nothing at first, so the session's folder has to be made;
        // bounces without a folder of their own land in "Bounced Files" beside the session.
        QDir().mkpath(temp.path() + u"/Song"_s);
        Json document = Json::object();
        document["session"] = {{"name", "Song"}, {"path", sessionPath.toStdString()}};
        // Click is the one online track. Tests that do not select it stay with an offline bounce
        // unless their settings ask for the online method.
        document["tracks"] = {track("Kick"), track("Snare"), track("Bass"), track("Click", true)};
        // Pre-roll and post-roll differ on purpose for the assertions: a restore that swapped them
        // or sent one value for both would show up in the request.
        document["timeline_selection"] = {{"in_time", "100"}, {"out_time", "900"},
                                          {"pre_roll_enabled", true}, {"post_roll_enabled", false}};
        document["export_mix"] = exportMix;
        document["script"] = script;
        sim = std::make_unique<test::PtslSim>(document);
        repository = PTSLRepository::create(
            std::make_shared<PtslClient>(sim->address(), ptslClock, timeouts),
            MixExportServices{clock, osascript, notifications});
    }

    // Whatever still waits on Pro Tools is called off before the clocks go.
    ~Fixture() { repository->close(); }

    // Gives the bodies of one command in the order the simulator received them. The body is
    // recorded as JSON text inside the request, so each request is copied and its body parsed
    // before a test can index into it.
    std::vector<Json> requests(const std::string &command) const {
        std::vector<Json> found;
        for (Json request : sim->requests()) {
            if (request["command"] == command) {
                request["body"] = Json::parse(request["body"].get<std::string>());
                found.push_back(request["body"]);
            }
        }
        return found;
    }

    // Takes the same route as a real print: the models are turned into a job, the job is exported,
    // and the result is written to `print`. A failed print surfaces here as a thrown Failure,
    // after its paths have been set.
    void run(const std::shared_ptr<ExportDataModel> &settings, const std::shared_ptr<PrintModel> &print,
             CancellationToken stop = {}) {
        test::bounceInto(*print, repository->exportMix(PrintJob::of(*settings, *print), std::move(stop)));
    }
};

// With no formats given, the list stays as `create` left it, and the tests that rely on this
// expect one .wav for each print or exported track.
std::shared_ptr<ExportDataModel> settingsFor(std::optional<LocationModel> location,
                                             std::vector<MultipleAudioFormatModel::Args> formats = {}) {
    auto settings = ExportDataModel::create();
    settings->baseFileName = u"Mix"_s;
    settings->location = std::move(location);
    // The route's name and the name sent to Pro Tools differ: the export request is expected to
    // carry "Main", without the "Active. " part.
    settings->routeOutput = RouteOutput{u"Active. Main"_s, u"out"_s};
    for (const auto &format : formats) {
        settings->multipleAudioFormats.push_back(MultipleAudioFormatModel::create(format));
    }
    return settings;
}

// Tracks keep the order given, selected ones first, and the expected solo and mute strings such as
// "on Kick,Snare" depend on it. A name must not be in both lists, or it would be added twice,
// selected both times.
std::shared_ptr<PrintModel> printOf(QStringList selected, bool solo = true, bool perTrack = false,
                                    QStringList unselected = {}) {
    PrintModel::Args args;
    args.name = u"Print 1"_s;
    args.selected = true;
    args.isSetSoloExport = solo;
    args.format = FormatModel{Channel::stereo, perTrack};
    for (const QString &name : selected + unselected) {
        TrackModel::Args trackArgs;
        trackArgs.name = name;
        trackArgs.selected = selected.contains(name);
        args.tracks.emplace_back(trackArgs);
    }
    return PrintModel::create(std::move(args));
}

// Reduces each solo or mute request to a short text: enabled with Kick and Snare becomes "on
// Kick,Snare". The order of requests is kept, so a test can check that each reset follows its set.
QStringList stateChanges(const Fixture &fixture, const std::string &command) {
    QStringList changes;
    for (const Json &body : fixture.requests(command)) {
        QStringList names;
        for (const Json &name : body["track_names"]) {
            names << QString::fromStdString(name.get<std::string>());
        }
        changes << (body["enabled"].get<bool>() ? u"on "_s : u"off "_s) + names.join(u',');
    }
    return changes;
}

// Looks at how the simulated session ended up, where `stateChanges` looks at what was asked for. A
// track without the flag counts as off.
bool anyTrackFlag(const Fixture &fixture, const char *flag) {
    // The state is a copy: it must outlive the loop over its tracks.
    const Json state = fixture.sim->state();
    for (const Json &simTrack : state.at("tracks")) {
        if (simTrack.value(flag, false)) {
            return true;
        }
    }
    return false;
}

TEST(PTSLRepositoryExportMix, BouncesOneFilePerFormatSoloedAndRestoresTheTimeline) {
    Fixture fixture;
    const QString folder = fixture.temp.path() + u"/Prints"_s;
    MultipleAudioFormatModel::Args wav;
    wav.sampleRate = 44100;
    MultipleAudioFormatModel::Args mp3;
    mp3.audioFormat = AudioFormat::mp3;
    mp3.sampleRate = 48000;
    mp3.bitDepth = 16;
    // The volume prefix is part of the location only. The expected paths and the directory sent to
    // Pro Tools start at `folder`, so the export has to strip "/Volumes/Macintosh HD" for this
    // test to pass.
    const auto settings = settingsFor(LocationModel{false, u"/Volumes/Macintosh HD"_s + folder}, {wav, mp3});
    const auto print = printOf({u"Kick"_s, u"Snare"_s});

    fixture.run(settings, print);

    // The first format keeps the plain name; later ones add their rate and bit depth so that the
    // files do not overwrite each other. Here 48000 Hz at 16 bits gives "_48k@16".
    const std::vector<QString> expected{folder + u"/Mix_Print 1.wav"_s, folder + u"/Mix_Print 1_48k@16.mp3"_s};
    EXPECT_EQ(print->paths, expected);
    // Each print is a whole audio file at its own rate.
    const int rates[] = {44100, 48000};
    for (size_t i = 0; i < expected.size(); ++i) {
        SF_INFO info{};
        // Opening the file makes libsndfile parse its header, which an empty or cut-off file would
        // fail. There is no handle to ask after a failed open, hence the null pointer passed to
        // `sf_strerror`.
        SNDFILE *file = sf_open(expected[i].toUtf8().constData(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << expected[i].toStdString() << ": " << sf_strerror(nullptr);
        // Closed before the checks, which need only `info`, already filled in by the open.
        sf_close(file);
        EXPECT_EQ(info.samplerate, rates[i]) << expected[i].toStdString();
        EXPECT_GT(info.frames, 0) << expected[i].toStdString();
    }
    const std::vector<Json> exports = fixture.requests("ExportMix");
    ASSERT_EQ(exports.size(), 2u);
    EXPECT_EQ(exports[0]["mix_source_list"], Json::parse(R"([{"source_type":"Output","name":"Main"}])"));
    EXPECT_EQ(exports[1]["file_name"], "Mix_Print 1_48k@16");
    // The directory is expected with a trailing slash, while the file name above goes without its
    // extension.
    EXPECT_EQ(exports[1]["location_info"]["directory"], (folder + u"/"_s).toStdString());
    EXPECT_EQ(exports[1]["offline_bounce"], "TB_True");
    // Encoding options belong to the mp3 alone; the wav request must not carry the key at all.
    EXPECT_TRUE(exports[1].contains("audio_encoding_options"));
    EXPECT_FALSE(exports[0].contains("audio_encoding_options"));
    // Solo is set and reset around each file, not once around the print: two formats of the same
    // two tracks make four changes.
    EXPECT_EQ(stateChanges(fixture, "SetTrackSoloState"),
              (QStringList{u"on Kick,Snare"_s, u"off Kick,Snare"_s, u"on Kick,Snare"_s, u"off Kick,Snare"_s}));
    EXPECT_FALSE(anyTrackFlag(fixture, "solo"));
    const std::vector<Json> restores = fixture.requests("SetTimelineSelection");
    // The timeline is restored once for the whole print, however many files it has, with the roll
    // settings of the session's own selection.
    ASSERT_EQ(restores.size(), 1u);
    EXPECT_EQ(restores[0]["pre_roll_enabled"], "TB_True");
    EXPECT_EQ(restores[0]["post_roll_enabled"], "TB_False");
    // One notification is created and then shown and closed again for each file. The text of the
    // second file adds its format, since the print name alone would not tell the two apart.
    EXPECT_EQ(fixture.notifications.events,
              (QStringList{u"create Kavrin is bouncing"_s, u"show Bouncing Print 1"_s, u"close"_s,
                           u"show Bouncing Print 1 (48k@16)"_s, u"close"_s}));
    // Waited for instead of checked at once, because the end of the print does not prove that this
    // script has already reached the runner. Exactly one is expected, for the single mp3.
    EXPECT_TRUE(test::spinUntil([&] { return fixture.osascript.count(buildConfirmMp3MetadataScript()) == 1; }));
    EXPECT_EQ(fixture.clock.delays().front(), 1s);
}

// The repository reads only the job and hands back only the result: each file it asked Pro Tools
// for, and the failure that ended the print, with the files asked for until then.
TEST(PTSLRepositoryExportMix, TakesAJobAndReturnsItsFilesAndFailure) {
    const Json refusal = R"({"errors":[{"command_error_type":"PT_InvalidParameter","is_warning":false}]})";
    const struct {
        const char *name;
        // Changes the job just before it is exported, so each case states only how it departs from
        // the common job built in the loop.
        std::function<void(PrintJob &)> shape;
        std::vector<Json> script;
        QStringList files;
        const char *failure;  // a part of it; none: the print succeeds
        // Counts requests, not files. The refused file has one path but three requests, one for
        // each source type, and the Bass file after it is never asked for.
        std::size_t exports;
    } cases[] = {
        {"one file per format",
         [](PrintJob &job) {
             job.formats.push_back({AudioFormatSettings{.audioFormat = AudioFormat::aiff, .bitDepth = 16}, u"44-1k@16"_s});
         },
         {}, {u"Mix_Print 1.wav"_s, u"Mix_Print 1_44-1k@16.aiff"_s}, nullptr, 2},
        {"one file per selected track, muted", [](PrintJob &job) {
             // Snare is not selected in the common job, so three tracks give two files, and with
             // `solo` off the export mutes instead.
             job.individual = true;
             job.solo = false;
         }, {},
         {u"Mix_Print 1_Kick.wav"_s, u"Mix_Print 1_Bass.wav"_s}, nullptr, 2},
        {"a refused file keeps its path and ends the print",
         [](PrintJob &job) { job.individual = true; },
         {{{"command", "ExportMix"}, {"body_contains", "Mix_Print 1_Kick"}, {"error_json", refusal}}},
         {u"Mix_Print 1_Kick.wav"_s}, "Pro Tools did not bounce \"Mix_Print 1_Kick\" of print \"Print 1\"", 3},
        {"no folder", [](PrintJob &job) { job.location.reset(); }, {}, {}, "No export folder is set", 0},
        {"no mix source", [](PrintJob &job) { job.mixSource.reset(); }, {}, {}, nullptr, 0},
        {"nothing to bounce", [](PrintJob &job) { job.formats.clear(); }, {}, {}, nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, so that recorded requests and track flags cannot leak from
        // one case into the next.
        Fixture fixture(Json::object(), c.script);
        TrackModel::Args kick{.name = u"Kick"_s, .selected = true};
        TrackModel::Args snare{.name = u"Snare"_s};
        TrackModel::Args bass{.name = u"Bass"_s, .selected = true};
        PrintJob job{.name = u"Print 1"_s,
                     .tracks = {TrackModel(kick), TrackModel(snare), TrackModel(bass)},
                     .formats = {{AudioFormatSettings{}, QString()}},
                     .baseFileName = u"Mix"_s,
                     .location = LocationModel{true, {}},
                     .mixSource = RouteOutput{u"Active. Main"_s, u"out"_s}};
        c.shape(job);

        // Calls the repository without a print model, so a failure comes back as a value in the
        // result next to the paths, where `Fixture::run` would throw it.
        const PrintResult result = test::runTask(fixture.repository->exportMix(job, {}));

        std::vector<QString> paths;
        for (const QString &file : c.files) {
            // A location made with `true` stands for the session's own "Bounced Files" folder, so
            // the expected paths are derived from the session file.
            paths.push_back(QFileInfo(fixture.sessionPath).path() + u"/Bounced Files/"_s + file);
        }
        EXPECT_EQ(result.paths, paths);
        EXPECT_EQ(result.failure.has_value(), c.failure != nullptr);
        if (c.failure) {
            EXPECT_TRUE(result.failure->contains(QString::fromUtf8(c.failure))) << result.failure->toStdString();
        }
        EXPECT_EQ(fixture.requests("ExportMix").size(), c.exports);
        // Checked for the refused and the empty cases too: no way out of the export may leave a
        // track soloed or muted.
        EXPECT_FALSE(anyTrackFlag(fixture, "solo"));
        EXPECT_FALSE(anyTrackFlag(fixture, "mute"));
    }
}

TEST(PTSLRepositoryExportMix, ResetsSoloOrMuteEvenWhenAFileFails) {
    const struct {
        const char *name;
        bool solo;
        bool perTrack;
        const char *command;
        // The two modes reset differently. In a per-track print the solo reset names just the
        // track that was soloed, while the mute reset names every selected track. Snare is not
        // selected and appears in neither.
        QStringList changes;
        QStringList files;
    } cases[] = {
        {"per track, solo", true, true, "SetTrackSoloState",
         {u"on Kick"_s, u"off Kick"_s, u"on Bass"_s, u"off Bass"_s},
         {u"Mix_Print 1_Kick.wav"_s, u"Mix_Print 1_Bass.wav"_s}},
        {"per track, mute", false, true, "SetTrackMuteState",
         {u"on Kick"_s, u"off Kick,Bass"_s, u"on Bass"_s, u"off Kick,Bass"_s},
         {u"Mix_Print 1_Kick.wav"_s, u"Mix_Print 1_Bass.wav"_s}},
        {"one file, mute", false, false, "SetTrackMuteState", {u"on Kick,Bass"_s, u"off Kick,Bass"_s},
         {u"Mix_Print 1.wav"_s}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The last file of the print is refused for every source type.
        const std::string refused = c.files.last().chopped(4).toStdString();
        Fixture fixture(Json::object(), {{{"command", "ExportMix"}, {"body_contains", refused},
                                          {"error_json", R"({"errors":[{"command_error_type":"PT_InvalidParameter","is_warning":false}]})"}}});
        const auto print = printOf({u"Kick"_s, u"Bass"_s}, c.solo, c.perTrack, {u"Snare"_s});
        try {
            fixture.run(settingsFor(LocationModel{true, {}}), print);
            // Reached only when nothing was thrown; without it, a print that wrongly succeeded
            // would pass over the checks in the handler.
            ADD_FAILURE() << "a refused file must fail the print";
        } catch (const Failure &failure) {
            EXPECT_TRUE(failure.message().contains(u"print \"Print 1\""_s)) << failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(QString::fromStdString(refused))) << failure.message().toStdString();
        }
        EXPECT_EQ(stateChanges(fixture, c.command), c.changes);
        // The requests alone do not show that the reset took effect, so the final state of the
        // session is checked as well.
        EXPECT_FALSE(anyTrackFlag(fixture, c.solo ? "solo" : "mute"));
        const QString bounced = QFileInfo(fixture.sessionPath).path() + u"/Bounced Files/"_s;
        std::vector<QString> paths;
        for (const QString &file : c.files) {
            paths.push_back(bounced + file);
        }
        EXPECT_EQ(print->paths, paths) << "a failed file keeps its predicted path";
        EXPECT_TRUE(fixture.requests("SetTimelineSelection").empty()) << "no restore after a failure";
    }
}

TEST(PTSLRepositoryExportMix, TriesEachSourceTypeAndFailsWhenAllAreRefused) {
    const struct {
        const char *name;
        // The simulator refuses these types. The export tries Output, Bus and PhysicalOut in that
        // order and stops at the first one accepted, so `tried` is the refused types plus the one
        // that worked, if there was one.
        Json refused;
        std::vector<std::string> tried;
        bool fails;
    } cases[] = {
        {"accepted at once", Json::array(), {"Output"}, false},
        {"third type accepted", Json::array({"Output", "Bus"}), {"Output", "Bus", "PhysicalOut"}, false},
        {"every type refused", Json::array({"Output", "Bus", "PhysicalOut"}), {"Output", "Bus", "PhysicalOut"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture({{"refuse_source_types", c.refused}});
        const auto print = printOf({u"Kick"_s});
        // Set in the handler and compared afterwards, so one loop body serves both the cases that
        // must fail and those that must not.
        bool failed = false;
        try {
            fixture.run(settingsFor(LocationModel{true, {}}), print);
        } catch (const Failure &failure) {
            failed = true;
            EXPECT_TRUE(failure.message().contains(u"\"Mix_Print 1\" of print \"Print 1\""_s)) << failure.message().toStdString();
        }
        EXPECT_EQ(failed, c.fails);
        std::vector<std::string> tried;
        for (const Json &body : fixture.requests("ExportMix")) {
            // Each attempt offers a single source, so the first entry of the list tells which type
            // was tried.
            tried.push_back(body["mix_source_list"][0]["source_type"]);
        }
        EXPECT_EQ(tried, c.tried);
        EXPECT_FALSE(anyTrackFlag(fixture, "solo"));
    }
}

TEST(PTSLRepositoryExportMix, ATimedOutExportIsNotRetriedAndAMissingFileFails) {
    // The simulator takes the request and never answers it. The limit of 200 ms runs on the manual
    // clock, so it cannot pass until the test advances that clock.
    Fixture fixture(Json::object(), {{{"command", "ExportMix"}, {"never_answer", true}}},
                    PtslTimeouts{.exportMix = 200ms});
    const auto print = printOf({u"Kick"_s});
    // Started without waiting for its end, because the test has to act while the call is open;
    // `Fixture::run` would block until the print is over.
    auto running = fixture.repository->exportMix(PrintJob::of(*settingsFor(LocationModel{true, {}}), *print), {});
    // The clock may move only after the request has arrived. Advanced earlier, the time could pass
    // before the call began to count it, and the call would then wait for good.
    ASSERT_TRUE(test::spinUntil([&] { return fixture.requests("ExportMix").size() == 1; }));
    fixture.ptslClock.advance(200ms);
    try {
        test::bounceInto(*print, std::move(running));
        ADD_FAILURE() << "no file was written";
    } catch (const Failure &failure) {
        EXPECT_TRUE(failure.message().contains(u"Print 1"_s)) << failure.message().toStdString();
        // Here the message names the whole file with its extension, since what failed is finding
        // the file and not the request for it.
        EXPECT_TRUE(failure.message().contains(u"Mix_Print 1.wav"_s)) << failure.message().toStdString();
    }
    // A timeout is not a refusal, so the next source type is not tried. A refused export would
    // have sent three requests.
    EXPECT_EQ(fixture.requests("ExportMix").size(), 1u);
    EXPECT_FALSE(anyTrackFlag(fixture, "solo"));
}

TEST(PTSLRepositoryExportMix, APrintWithoutALocationFailsBeforeExporting) {
    Fixture fixture;
    const auto print = printOf({u"Kick"_s});
    EXPECT_THROW(fixture.run(settingsFor(std::nullopt), print), Failure);
    EXPECT_TRUE(fixture.requests("ExportMix").empty());
    // The missing folder is noticed after the solo has been set, so the reset must still run
    // although no export was sent.
    EXPECT_EQ(stateChanges(fixture, "SetTrackSoloState"), (QStringList{u"on Kick"_s, u"off Kick"_s}));
}

TEST(PTSLRepositoryExportMix, BouncesNothingWithoutASourceOrSelection) {
    const struct {
        const char *name;
        // The type part of the route decides: only "out" can serve as a mix source, so a route of
        // type "in" counts the same as having none.
        std::optional<RouteOutput> route;
        bool selected;
        bool recall;
        // Having nothing to bounce is a success, so the timeline is still restored, once, unless
        // recall is switched off.
        std::size_t restores;
    } cases[] = {
        {"no route output", std::nullopt, true, true, 1},
        {"route of another type", RouteOutput{u"In 1"_s, u"in"_s}, true, true, 1},
        {"print not selected", RouteOutput{u"Main"_s, u"out"_s}, false, true, 1},
        {"recall off", std::nullopt, true, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        auto settings = settingsFor(LocationModel{true, {}});
        settings->routeOutput = c.route;
        settings->timelineRecall = c.recall;
        auto print = printOf({u"Kick"_s});
        print->selected = c.selected;
        // Gives the print a selection of its own, so that the checks below can tell a job that
        // carries it from one that does not.
        print->selectionTimeline = Json{{"in_time", "1"}};
        fixture.run(settings, print);
        EXPECT_TRUE(fixture.requests("ExportMix").empty());
        EXPECT_TRUE(print->paths.empty());
        // The notification is created before it is known whether there is anything to bounce, but
        // with no file it is neither shown nor closed.
        EXPECT_EQ(fixture.notifications.events, QStringList{u"create Kavrin is bouncing"_s});
        EXPECT_EQ(fixture.requests("SetTimelineSelection").size(), c.restores);
        // The print keeps its selection; a job without recall carries none.
        EXPECT_TRUE(print->selectionTimeline.has_value());
        EXPECT_EQ(PrintJob::of(*settings, *print).selectionTimeline.has_value(), c.recall);
    }
}

TEST(PTSLRepositoryExportMix, StopsQuietlyAtACancelledCheck) {
    Fixture fixture;
    const auto print = printOf({u"Kick"_s});
    CancellationSource stop;
    // Cancelled before the export starts, so the first check already stops it. `run` must return
    // normally: an exception here would fail the test.
    stop.cancel();
    fixture.run(settingsFor(LocationModel{true, {}}), print, stop.token());
    EXPECT_TRUE(fixture.requests("ExportMix").empty());
    EXPECT_TRUE(fixture.requests("SetTrackSoloState").empty());
    EXPECT_TRUE(fixture.requests("SetTimelineSelection").empty());
}

TEST(PTSLRepositoryExportMix, BouncesInRealTimeWhenATrackMustBeOnline) {
    Fixture fixture({{"real_time_ms", 0}});
    // A single countdown, after which the fake falls back to the done marker. The remaining 15
    // seconds count as a short countdown, which is why the pause checked below is expected.
    fixture.osascript.pollAnswers = {u"@@@BOUNCING@@@ Bouncing Time Remaining 0:15"_s};
    auto settings = settingsFor(LocationModel{true, {}});
    // Selecting Click is what forces real time; the settings themselves do not ask for the online
    // method.
    const auto print = printOf({u"Kick"_s, u"Click"_s});
    fixture.run(settings, print);
    const std::vector<Json> exports = fixture.requests("ExportMix");
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0]["offline_bounce"], "TB_False");
    // One countdown, three quiet polls, then the pause after the countdown.
    EXPECT_EQ(fixture.osascript.count(buildBounceWindowPollScript()), 4);
    // Searched for in the whole list, because the export asks the same clock for other delays
    // before and after the bounce.
    EXPECT_NE(std::find(fixture.clock.delays().begin(), fixture.clock.delays().end(), 2s),
              fixture.clock.delays().end());
    EXPECT_TRUE(QFileInfo::exists(print->paths.at(0)));
}

TEST(PTSLRepositoryExportMix, WatchesTheBounceWindowUntilItsEnd) {
    const QString countdown15 = u"@@@BOUNCING@@@ Time Remaining 0:15"_s;
    const QString countdown25 = u"@@@BOUNCING@@@ Time Remaining 0:25"_s;
    const struct {
        const char *name;
        std::deque<QString> answers;
        // Countdown answers plus the quiet polls needed to end the watch. After a long countdown
        // twelve are needed (1 + 12 = 13), after a short one three (1 + 3 = 4, or 25 then 15: 2 +
        // 3 = 5). A lone quiet poll between countdowns is spent without counting: 3 + 3 = 6. With
        // no countdown at all, the watch gives up at the 21st poll.
        int polls;
        // Goes by the last countdown seen: 0:15 is below 20 and brings the pause, 0:25 is not and
        // ends without it.
        bool pauseAfterCountdown;
    } cases[] = {
        {"no countdown ever shows", {}, 21, false},
        {"long countdown then quiet", {countdown25}, 13, false},
        {"short countdown then quiet", {countdown15}, 4, true},
        {"countdown falls below 20", {countdown25, countdown15}, 5, true},
        {"a zero countdown is quiet", {countdown15, u"@@@BOUNCING@@@ 0:00"_s}, 4, true},
        {"a quiet poll between countdowns starts the count again",
         {countdown15, u"@@@DONE@@@"_s, countdown15}, 6, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        ScriptedOsascript osascript;
        osascript.pollAnswers = c.answers;
        RecordingNotifications notifications;
        // Watching the window needs osascript and the clock but no PTSL call, so an address where
        // nothing listens is enough.
        const auto repository = PTSLRepository::create(
            std::make_shared<PtslClient>(test::unusedLoopbackAddress(), clock),
            MixExportServices{clock, osascript, notifications});
        test::runTask(repository->awaitOnlineBounce({}));
        EXPECT_EQ(osascript.count(buildBounceWindowPollScript()), c.polls);
        // The pause comes after the final poll, so it has to be the last delay asked of the clock.
        EXPECT_EQ(clock.delays().back() == 2s, c.pauseAfterCountdown);
        // Escape belongs to cancelling; a watch that ends by itself must not send it.
        EXPECT_EQ(osascript.count(buildEscapeBounceScript()), 0);
    }
}

// Runs scripts through another runner and plays the user who presses Stop once the first
// bounce-window poll has answered.
class StopAfterFirstPoll final : public ProcessRunner {
public:
    StopAfterFirstPoll(ProcessRunner &inner, CancellationSource &stop) : inner_(inner), stop_(stop) {}

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        // Worked out before the call below, since the request is moved from there and cannot be
        // read afterwards.
        const bool poll = request.args.value(1) == buildBounceWindowPollScript();
        std::optional<ProcessResult> result = co_await inner_.run(std::move(request));
        // Cancels only once the answer is in, so the export gets a running countdown and finds the
        // token cancelled right after it, in the middle of a bounce.
        if (poll) {
            stop_.cancel();
        }
        co_return result;
    }

private:
    // Both are borrowed, so the runner and the cancellation source must outlive this object.
    ProcessRunner &inner_;
    CancellationSource &stop_;
};

TEST(PTSLRepositoryExportMix, CancelDuringARealTimeBouncePressesEscapeThroughOsascript) {
    test::FakeTools tools;
    // The poll is answered with 1:30 every time, so the watch would not end by itself; only the
    // cancel can finish this test.
    tools.setRules({{"rules",
                     {{{"tool", "osascript"}, {"contains", "key code 53"}},
                      {{"tool", "osascript"}, {"contains", "@@@DONE@@@"},
                       {"stderr", "@@@BOUNCING@@@ Bouncing Time Remaining 1:30"}}}}});
    // Runs osascript through the process environment of the fake tools in place of
    // ScriptedOsascript, so the check below sees the arguments the tool really received. These
    // runs do not wait for PTSL calls in flight.
    test::StandInProcesses realProcesses(tools.processEnvironment());
    CancellationSource stop;
    StopAfterFirstPoll processes(realProcesses, stop);
    test::FakeClock clock;
    RecordingNotifications notifications;
    QTemporaryDir temp;
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", (temp.path() + u"/Song.ptx"_s).toStdString()}};
    document["tracks"] = Json::array({track("Kick")});
    test::PtslSim sim(document);
    test::FakeClock ptslClock(test::FakeClock::Mode::manual);
    const auto repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock),
                                                   MixExportServices{clock, processes, notifications});
    auto settings = settingsFor(LocationModel{true, {}});
    // Asks for real time outright, as Kick is not an online track and would otherwise be bounced
    // offline.
    settings->method = Method::online;
    const auto print = printOf({u"Kick"_s});
    test::bounceInto(*print, repository->exportMix(PrintJob::of(*settings, *print), stop.token()));

    QStringList scripts;
    for (const auto &call : tools.calls()) {
        scripts << call.args.value(1);
    }
    // One poll, then Escape, and nothing after it: the watch must not poll again once the stop is
    // seen.
    EXPECT_EQ(scripts, (QStringList{buildBounceWindowPollScript(), buildEscapeBounceScript()}));
    QStringList solo;
    for (Json request : sim.requests()) {
        if (request["command"] == "SetTrackSoloState") {
            solo << QString::fromStdString(request["body"].get<std::string>());
        }
    }
    // One request sets the solo and one resets it.
    EXPECT_EQ(solo.size(), 2) << "the solo is reset after the cancelled file";
    // The started export still waits on Pro Tools: closing the channel calls it off before this
    // test's clock goes, as the automations do when they go.
    repository->close();
}

// Pro Tools refusing the started real-time bounce, or going away under it, reads as that on the
// print as soon as the started call has failed: no wait for a countdown that never ends, nor
// for a file that never comes.
TEST(PTSLRepositoryExportMix, AFailedRealTimeExportFailsThePrintWithItsReason) {
    const struct {
        const char *name;
        Json exportMix;
        // The first case is refused by the simulator's bounce options. The second ends the call
        // with gRPC status 14, UNAVAILABLE, which is how a server that went away looks to the
        // client.
        std::vector<Json> script;
        QString reason;
    } cases[] = {
        {"every source type refused", {{"refuse_source_types", {"Output", "Bus", "PhysicalOut"}}}, {},
         u"PT_InvalidParameter"_s},
        {"Pro Tools gone during the call", Json::object(),
         {{{"command", "ExportMix"}, {"grpc_status", {{"code", 14}, {"message", "Pro Tools quit"}}}}},
         u"Pro Tools quit"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture(c.exportMix, c.script);
        // The window shows a countdown forever: only the failed call can end the watch.
        fixture.osascript.lastAnswer = u"@@@BOUNCING@@@ Bouncing Time Remaining 0:45"_s;
        auto settings = settingsFor(LocationModel{true, {}});
        settings->method = Method::online;
        const auto print = printOf({u"Kick"_s});
        try {
            fixture.run(settings, print);
            ADD_FAILURE() << "the refused bounce must fail the print";
        } catch (const Failure &failure) {
            const QString text = failure.message();
            // The message must open with the file and print that failed; the reason from Pro Tools
            // may follow anywhere after that.
            EXPECT_TRUE(text.startsWith(u"Pro Tools did not bounce \"Mix_Print 1\" of print \"Print 1\""_s))
                << text.toStdString();
            EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
        }
        // Both cases go through all three source types: a call that ended with an error moves on
        // to the next type even when Pro Tools has quit, unlike a call that timed out.
        EXPECT_EQ(fixture.requests("ExportMix").size(), 3u);
        EXPECT_EQ(stateChanges(fixture, "SetTrackSoloState"), (QStringList{u"on Kick"_s, u"off Kick"_s}));
    }
}

// Setting the solo may fail quietly, but a reset that failed leaves the session soloed, so the
// print reports it and bounces nothing more; its own failure, if any, is read first.
TEST(PTSLRepositoryExportMix, AFailedSoloResetIsReportedOnThePrint) {
    const Json gone = {{"code", 14}, {"message", "Pro Tools quit"}};
    const struct {
        const char *name;
        // A rule matching "enabled":false hits the resets alone and one matching "enabled":true
        // the sets alone, so each can fail without the other.
        std::vector<Json> script;
        std::vector<QString> textInOrder;  // empty: the print succeeds
        // The print has two formats, wav and aiff. A failed reset after the good wav stops before
        // the aiff (1), a refused wav uses up its three source types (3), and a solo that could
        // not be set does not keep either file from being bounced (2).
        std::size_t exports;
    } cases[] = {
        {"reset fails after a good file",
         {{{"command", "SetTrackSoloState"}, {"body_contains", R"("enabled":false)"}, {"grpc_status", gone}}},
         {u"Print \"Print 1\": Pro Tools could not un-solo Kick, Snare"_s, u"Pro Tools quit"_s}, 1},
        {"reset fails after a refused file",
         {{{"command", "SetTrackSoloState"}, {"body_contains", R"("enabled":false)"}, {"grpc_status", gone}},
          {{"command", "ExportMix"},
           {"error_json", R"({"errors":[{"command_error_type":"PT_InvalidParameter","is_warning":false}]})"}}},
         {u"Pro Tools did not bounce \"Mix_Print 1\""_s, u"PT_InvalidParameter"_s,
          u"Pro Tools could not un-solo Kick, Snare: "_s, u"Pro Tools quit"_s}, 3},
        {"setting the solo fails",
         {{{"command", "SetTrackSoloState"}, {"body_contains", R"("enabled":true)"}, {"grpc_status", gone}}},
         {}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture(Json::object(), c.script);
        MultipleAudioFormatModel::Args wav;
        MultipleAudioFormatModel::Args aiff;
        aiff.audioFormat = AudioFormat::aiff;
        const auto print = printOf({u"Kick"_s, u"Snare"_s});
        // Stays empty when the print succeeds, which the check after the handler compares with the
        // case having no expected parts.
        QString text;
        try {
            fixture.run(settingsFor(LocationModel{true, {}}, {wav, aiff}), print);
        } catch (const Failure &failure) {
            text = failure.message();
        }
        EXPECT_EQ(text.isEmpty(), c.textInOrder.empty()) << text.toStdString();
        // Each part is searched for from where the previous one was found, so the parts must
        // appear in the listed order. A missing part gives -1, which fails the check, and `at`
        // then keeps its place for the parts that remain.
        qsizetype at = 0;
        for (const QString &part : c.textInOrder) {
            const qsizetype found = text.indexOf(part, at);
            EXPECT_GE(found, at) << part.toStdString() << " in " << text.toStdString();
            at = std::max(at, found);
        }
        if (!c.textInOrder.empty()) {
            // Also ties the first part to the very start, so the print's own failure cannot come
            // after some other text.
            EXPECT_TRUE(text.startsWith(c.textInOrder.front())) << text.toStdString();
        }
        EXPECT_EQ(fixture.requests("ExportMix").size(), c.exports);
    }
}

TEST(PTSLRepositoryExportMix, DetectsAFileThatPtslSimIsStillWriting) {
    QTemporaryDir temp;
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", (temp.path() + u"/Song.ptx"_s).toStdString()}};
    // Makes the simulator answer the call when the bounce starts, while the 5000 bytes are still
    // to be written in 5 chunks, so an answered call does not yet mean a finished file.
    document["export_mix"] = {{"answer", "at_start"}, {"offline_ms", 150}, {"chunks", 5}, {"bytes", 5000}};
    test::PtslSim sim(document);
    test::FakeClock ptslClock(test::FakeClock::Mode::manual);
    PtslClient client(sim.address(), ptslClock);
    // The client is used here without a repository around it, so the test connects it before the
    // first call.
    test::runTask(client.connect());
    MixExportOptions options = mixExportOptions(LocationModel{true, {}}, formatEntry(AudioFormat::wav, 24, 48000));
    // The channel layout is not among the arguments of `mixExportOptions`, so the format derived
    // from it is set separately.
    options.exportFormat = exportFormatFor(Channel::stereo);
    const ExportMixOutcome outcome =
        test::runTask(client.exportMix(u"Mix"_s, {{"Output", u"Main"_s}}, options, true, std::nullopt));
    // Says only that Pro Tools accepted the export; whether the file is complete is settled by the
    // wait below.
    EXPECT_EQ(outcome.kind, ExportMixOutcome::Kind::exported);
    // Real time here: the file grows on the sim's own schedule.
    EXPECT_TRUE(test::runTask(waitForBounceFileStable(temp.path() + u"/Bounced Files"_s, u"Mix"_s, systemClock())));
    // The full size proves that the wait did not take a pause between two chunks for the end of
    // the file.
    EXPECT_EQ(QFileInfo(temp.path() + u"/Bounced Files/Mix.wav"_s).size(), 5000);
}

} // namespace
} // namespace kavrin
