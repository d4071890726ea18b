/*
 * Drives the audio import against a simulated Pro Tools over gRPC and checks its requests,
 * AppleScript calls, waits, log, response and the resulting session. ImportBench ties the parts
 * together: the simulator logs requests, while a clock and a process runner write waits and
 * scripts to one timeline, which takes in the logged requests before each local event and so keeps
 * the overall order. Time limits run on a separate manual clock. Other tests call the track
 * matcher directly, or build the repository by hand to colour tracks through fake processes.
 */
#include "engines/repositories/ptsl_repository.h"

#include "base/async/errors.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "golden.h"
#include "log_capture.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "standin_processes.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Goes into the click scripts as the address they post to, so its port is what the script checks
// look for.
const QString localServer = u"http://localhost:50123"_s;
// The error of a refused command carries this JSON unchanged, so the tests build their expected
// messages from the same string.
const std::string fatalError = R"({"errors":[{"command_error_type":"PT_HostIsBusy","is_warning":false}]})";

QStringList scriptNames(const std::vector<ProcessRequest> &calls) {
    QStringList names;
    for (const ProcessRequest &call : calls) {
        names << test::scriptNameOf(call.args);
    }
    return names;
}

// PTSL requests, scripts and waits in the order they happened. A local event first takes in the
// requests the sim has logged so far, which are all those made before it: each is awaited.
struct Timeline {
    // Must be set before the first event, as sync reads through it without a check; ImportBench
    // does so in its constructor.
    const test::PtslSim *sim = nullptr;
    // How many of the sim's requests are already in events. It only grows, so a request is copied
    // once however often sync runs.
    std::size_t seen = 0;
    QStringList events;

    // Reads the whole request log again and appends what lies past seen. With 3 requests logged
    // and seen at 1, it adds the second and third and leaves seen at 3. A test calls it once more
    // after an import, since requests after the last wait or script have no local event to bring
    // them in.
    void sync() {
        const auto requests = sim->requests();
        for (; seen < requests.size(); ++seen) {
            events << QString::fromStdString(requests[seen]["command"].get<std::string>());
        }
    }
    void add(const QString &event) {
        // Syncing after the append would put the requests made before this event behind it.
        sync();
        events << event;
    }
};

// Records each wait and ends it at once, so an import takes no real time; the timeline must
// outlive the clock, which holds a reference.
class TimelineClock final : public Clock {
public:
    explicit TimelineClock(Timeline &timeline) : timeline_(timeline) {}
    QDateTime now() const override { return test::FakeClock::defaultStart(); }
    QCoro::Task<> delay(std::chrono::milliseconds duration, CancellationToken = {}) override {
        timeline_.add(u"wait %1ms"_s.arg(duration.count()));
        co_return;
    }

private:
    Timeline &timeline_;
};

class TimelineRunner final : public ProcessRunner {
public:
    TimelineRunner(Timeline &timeline, ProcessRunner &inner) : timeline_(timeline), inner_(inner) {}
    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        // The entry is made before the script runs, so it stands ahead of anything that follows
        // the script, and before the request is moved away below.
        timeline_.add(u"script "_s + test::scriptNameOf(request.args));
        co_return co_await inner_.run(std::move(request));
    }

private:
    Timeline &timeline_;
    ProcessRunner &inner_;
};

// The document a PtslSim starts from: tracks in session order, and script rules that replace the
// sim's own answers for the commands they match.
Json sessionWith(std::vector<Json> tracks, std::vector<Json> script = {}) {
    Json document = Json::object();
    document["session"] = {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}};
    document["tracks"] = std::move(tracks);
    document["script"] = std::move(script);
    return document;
}

// One sim, real gRPC; the repository's waits and scripts on the timeline; PTSL's own limits on a
// manual clock, so they pass only when a test moves it.
struct ImportBench {
    // The sim must exist before the timeline points at it and before its address is handed to the
    // client. Both clocks go in here with different jobs: ptslClock bounds the PTSL commands,
    // clock times the import's own waits.
    explicit ImportBench(const Json &document) : sim(document) {
        timeline.sim = &sim;
        scripts.on(u"osascript"_s);
        repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock),
                                            PtslImportServices{clock, processes, localServer});
    }

    // A file on disk, since the sim imports only files that exist.
    TrackImportData file(const QString &fileName, const QString &wanted) {
        const QString path = dir.filePath(fileName);
        // Opening for writing creates an empty file, and the temporary closes it at the end of the
        // statement.
        QFile(path).open(QIODevice::WriteOnly);
        return {path, fileName, wanted};
    }

    ImportAudioResponse import(ImportAudioRequest request) {
        return test::runTask(repository->importAudioAdvanced(std::move(request)));
    }

    // The sim logs a request's body as JSON text, so it is parsed here and tests can compare
    // single fields. The order is that of arrival.
    std::vector<Json> requestsOf(const std::string &command) const {
        std::vector<Json> found;
        for (const Json &request : sim.requests()) {
            if (request["command"] == command) {
                Json parsed = request;
                parsed["body"] = Json::parse(request["body"].get<std::string>());
                found.push_back(std::move(parsed));
            }
        }
        return found;
    }

    QStringList trackNames() const {
        QStringList names;
        // A named copy, since looping over a part of a temporary would leave the loop reading a
        // destroyed object.
        const Json state = sim.state();
        for (const Json &track : state["tracks"]) {
            names << QString::fromStdString(track["name"].get<std::string>());
        }
        return names;
    }

    Json clipsOf(const std::string &trackName) const {
        const Json state = sim.state();
        for (const Json &track : state["tracks"]) {
            if (track["name"] == trackName) {
                return track["clips"];
            }
        }
        // Null for an unknown track, so a comparison with a clip list fails and shows the
        // difference instead of throwing.
        return Json();
    }

    // Members are built in this order and destroyed in reverse: the timeline comes before the
    // clock and runner that refer to it, scripts before the runner that wraps it, and the
    // repository last, so it goes before what it works with.
    QTemporaryDir dir;
    test::PtslSim sim;
    test::FakeClock ptslClock{test::FakeClock::Mode::manual};
    Timeline timeline;
    TimelineClock clock{timeline};
    test::FakeProcessRunner scripts;
    TimelineRunner processes{timeline, scripts};
    std::shared_ptr<PTSLRepository> repository;
};

// Pairs compare and print in a test. The first name is the wanted one, not the name Pro Tools
// gave: Kick, imported as Kick.1 and renamed, is recorded as Kick and Kick 1.
std::vector<std::pair<QString, QString>> records(const ImportAudioResponse &response) {
    std::vector<std::pair<QString, QString>> pairs;
    for (const RenamedTrack &record : response.renamed) {
        pairs.emplace_back(record.old, record.new_);
    }
    return pairs;
}

using Records = std::vector<std::pair<QString, QString>>;

// A track already in the session, its clip named as Pro Tools names a second take.
Json sessionKick() {
    Json kick = test::simTrack("Kick");
    kick["clips"] = Json::array({"Kick-01"});
    return kick;
}

TEST(ImportAudioAdvanced, OneChunkRunsItsRequestsScriptsAndWaitsInOrder) {
    ImportBench bench(sessionWith({test::simTrack("Drums", "TT_RoutingFolder"), sessionKick(),
                                   test::simTrack("Bass")}));
    // Kick clashes with a session track and Snare doesn't, so one import goes through both the
    // renaming and the unchanged path; the route, clip renaming and colour bring in their own
    // steps.
    ImportAudioRequest request;
    request.trackPaths = {bench.file(u"Kick.wav"_s, u"Kick"_s), bench.file(u"Snare.wav"_s, u"Snare"_s)};
    request.outputRoute = u"Drums"_s;
    request.selectTrack = true;
    request.renameOption = RenameOption::renameClip;
    request.color = u"3_14"_s;
    test::LogCapture log;

    const ImportAudioResponse response = bench.import(request);
    // Nothing local happens after the palette closes, so the renames that follow it are not on the
    // timeline until this call.
    bench.timeline.sync();

    EXPECT_TRUE(response.success);
    EXPECT_FALSE(response.error.has_value());
    // Kick.1 is matched as numbered and made unique beside the session's Kick; Snare already has
    // its name, so nobody asks for a unique one (no track list read for it).
    EXPECT_EQ(records(response), (Records{{u"Kick"_s, u"Kick 1"_s}, {u"Snare"_s, u"Snare"_s}}));
    // Of the two GetTrackList requests, the one after Import reads the new tracks and the one
    // after the palette serves Kick's unique name. A single RenameTargetTrack follows, for Kick,
    // but both tracks have their clip renamed.
    EXPECT_EQ(bench.timeline.events,
              (QStringList{u"RegisterConnection"_s, u"RegisterConnection"_s, u"SelectTracksByName"_s,
                           u"wait 100ms"_s, u"Import"_s, u"RegisterConnection"_s, u"GetTrackList"_s,
                           u"wait 100ms"_s, u"script open color palette"_s, u"wait 100ms"_s,
                           u"script palette click"_s, u"script close color palette"_s,
                           u"GetTrackList"_s, u"RegisterConnection"_s, u"RenameTargetTrack"_s,
                           u"RegisterConnection"_s, u"RenameTargetClip"_s,
                           u"RegisterConnection"_s, u"RenameTargetClip"_s}));
    // Behind the chosen folder, renamed, clips named after the tracks.
    EXPECT_EQ(bench.trackNames(), (QStringList{u"Drums"_s, u"Kick 1"_s, u"Snare"_s, u"Kick"_s, u"Bass"_s}));
    EXPECT_EQ(bench.clipsOf("Kick 1"), Json::array({"Kick 1"}));
    EXPECT_EQ(bench.clipsOf("Snare"), Json::array({"Snare"}));
    EXPECT_EQ(bench.clipsOf("Kick"), Json::array({"Kick-01"}));
    // The colour, which PTSL doesn't carry, is in the palette script: row 3, column 14, and the
    // fallback point 319, 99 from the palette's corner through the configured local server.
    const QString click = bench.scripts.calls().at(1).args.value(1);
    // This is the second script run, after the one that opens the palette; the script text is its
    // second argument.
    EXPECT_TRUE(click.contains(u"click UI element 14 of row 3 of table \"Color Palette View\""_s));
    EXPECT_TRUE(click.contains(u"(paletteX + 319) as integer"_s));
    EXPECT_TRUE(click.contains(u"(paletteY + 99) as integer"_s));
    EXPECT_TRUE(click.contains(u"quoted form of \"http://localhost:50123/click_at\""_s));
    // The coordinates are joined in by the script itself, as the palette's corner is known only
    // when it runs.
    EXPECT_TRUE(click.contains(u"--data-binary \" & quoted form of (\"{\\\"x\\\":\" & (clickX) & "_s));

    const QStringList lines = log.messages();
    for (const QString &line : {
             u"DEBUG: Starting importAudioAdvanced with 2 tracks"_s,
             u"Selecting track: Drums"_s,
             u"DEBUG: Selected tracks after import: [Kick.1, Snare]"_s,
             u"DEBUG: Applying color: 3_14"_s,
             u"DEBUG: Found exact/numbered match: \"Kick.1\" for \"Kick\""_s,
             u"DEBUG: Generated unique name - desired: Kick, final: Kick 1"_s,
             u"DEBUG: Renaming track from \"Kick.1\" to \"Kick 1\""_s,
             u"DEBUG: Added to renamedTracks - oldName: Kick, newName: Kick 1"_s,
             u"DEBUG: Renaming clips for track: Kick 1 clip base name: Kick"_s,
             u"DEBUG: No renaming needed - track already has correct name: Snare"_s,
             u"DEBUG: Added to renamedTracks (no change) - oldName: Snare, newName: Snare"_s,
             u"DEBUG: Final renamedTracks list: [Kick -> Kick 1, Snare -> Snare]"_s,
         }) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
}

// New tracks go behind the route only when one is asked for and named; otherwise the selection is
// cleared, so they go to the session's end.
TEST(ImportAudioAdvanced, PlacesBehindTheRouteOnlyWhenAskedAndNamed) {
    // Bass stands last in the session. A track placed behind Drums leaves it last; one added at
    // the end takes its place, so lastTrack tells the two apart.
    const struct {
        const char *name;
        bool selectTrack;
        std::optional<QString> outputRoute;
        Json selection;
        QString lastTrack;
    } cases[] = {
        {"asked and named", true, u"Drums"_s, Json::array({"Drums"}), u"Bass"_s},
        {"named, not asked", false, u"Drums"_s, Json::array(), u"T"_s},
        {"asked, empty name", true, u""_s, Json::array(), u"T"_s},
        {"asked, no route", true, std::nullopt, Json::array(), u"T"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportBench bench(sessionWith({test::simTrack("Drums", "TT_RoutingFolder"), test::simTrack("Bass")}));
        ImportAudioRequest request;
        request.trackPaths = {bench.file(u"T.wav"_s, u"T"_s)};
        request.selectTrack = c.selectTrack;
        request.outputRoute = c.outputRoute;
        test::LogCapture log;
        EXPECT_TRUE(bench.import(request).success);
        const auto selections = bench.requestsOf("SelectTracksByName");
        // Clearing is a request too, with an empty list, so each case sends exactly one.
        ASSERT_EQ(selections.size(), 1u);
        EXPECT_EQ(selections[0]["body"]["track_names"], c.selection);
        EXPECT_EQ(bench.trackNames().back(), c.lastTrack);
        EXPECT_EQ(log.messages().contains(u"Selecting track: Drums"_s), c.selection.size() == 1);
    }
}

// The clip is addressed by the name Pro Tools gave it, which under Convert is the cleaned file name.
TEST(ImportAudioAdvanced, RenamesTheClipAsTheOptionSays) {
    // Convert replaces ? and the double quote by underscores: Kick?"In" becomes Kick__In_, and the
    // rename must address the clip by that name. Without conversion the characters stay.
    // rename_file is true only for renameClipAndFile.
    const struct {
        const char *name;
        RenameOption option;
        AudioOperation operation;
        QString fileName;
        std::optional<Json> clipRename; // the RenameTargetClip body, none when nothing is renamed
    } cases[] = {
        {"no rename", RenameOption::noRename, AudioOperation::addAudio, u"Kick.wav"_s, std::nullopt},
        {"clip", RenameOption::renameClip, AudioOperation::copyAudio, u"Kick.wav"_s,
         Json{{"clip_name", "Kick"}, {"new_name", "Kick 1"}, {"rename_file", false}}},
        {"clip and file", RenameOption::renameClipAndFile, AudioOperation::addAudio, u"Kick.wav"_s,
         Json{{"clip_name", "Kick"}, {"new_name", "Kick 1"}, {"rename_file", true}}},
        {"converted name", RenameOption::renameClip, AudioOperation::convertAudio, u"Kick?\"In\".wav"_s,
         Json{{"clip_name", "Kick__In_"}, {"new_name", "Kick 1"}, {"rename_file", false}}},
        {"unconverted name", RenameOption::renameClip, AudioOperation::addAudio, u"Kick?\"In\".wav"_s,
         Json{{"clip_name", "Kick?\"In\""}, {"new_name", "Kick 1"}, {"rename_file", false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The session already holds a Kick, so the imported one becomes Kick 1 in each case and
        // the clip's new name differs from its old one.
        ImportBench bench(sessionWith({sessionKick()}));
        ImportAudioRequest request;
        request.trackPaths = {bench.file(c.fileName, u"Kick"_s)};
        request.renameOption = c.option;
        request.audioOperation = c.operation;
        const ImportAudioResponse response = bench.import(request);
        EXPECT_TRUE(response.success) << response.error.value_or(u""_s).toStdString();
        EXPECT_EQ(records(response), (Records{{u"Kick"_s, u"Kick 1"_s}}));
        const auto renames = bench.requestsOf("RenameTargetClip");
        // Only the clip request is left out; the records above show that the track was renamed all
        // the same.
        if (!c.clipRename) {
            EXPECT_TRUE(renames.empty());
            continue;
        }
        ASSERT_EQ(renames.size(), 1u);
        EXPECT_EQ(renames[0]["body"], *c.clipRename);
        EXPECT_EQ(bench.clipsOf("Kick 1"), Json::array({"Kick 1"}));
    }
}

TEST(ImportAudioAdvanced, BaseNameIsTheFileNameUpToItsLastDot) {
    ImportBench bench(sessionWith({}));
    ImportAudioRequest request;
    // A name without a dot is used whole, and Snare.take.2.wav loses only .wav, leaving
    // Snare.take.2 to be matched to its track.
    request.trackPaths = {bench.file(u"Kick"_s, u"K"_s), bench.file(u"Snare.take.2.wav"_s, u"S"_s)};
    const ImportAudioResponse response = bench.import(request);
    EXPECT_TRUE(response.success);
    EXPECT_EQ(records(response), (Records{{u"K"_s, u"K"_s}, {u"S"_s, u"S"_s}}));
    EXPECT_EQ(bench.trackNames(), (QStringList{u"K"_s, u"S"_s}));
}

// A selected track that isn't audio is never a candidate, even when its name fits best.
TEST(ImportAudioAdvanced, OnlyAudioTracksAreCandidates) {
    // Both tracks are marked selected, and the auxiliary one fits the file's base name exactly, so
    // name matching alone would pick it.
    const Json selectedAfterImport = {
        {"track_list",
         {test::simTrack("Kick", "TT_Aux", true), test::simTrack("Kick.1", "TT_Audio", true)}}};
    // The rule replaces one answer, the first read of the selected tracks; later reads, such as
    // the one for a unique name, get the sim's real list.
    ImportBench bench(sessionWith({test::simTrack("Kick")},
                                  {Json{{"command", "GetTrackList"},
                                        {"body_contains", "Selected"},
                                        {"times", 1},
                                        {"response_body", selectedAfterImport.dump()}}}));
    ImportAudioRequest request;
    request.trackPaths = {bench.file(u"Kick.wav"_s, u"Kick"_s)};
    const ImportAudioResponse response = bench.import(request);
    EXPECT_EQ(records(response), (Records{{u"Kick"_s, u"Kick 1"_s}}));
    const auto renames = bench.requestsOf("RenameTargetTrack");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0]["body"]["current_name"], "Kick.1");
}

TEST(FindAndRemoveMatchingTrack, MatchesInPassOrderAndTakesEachTrackOnce) {
    // The exact and numbered pass goes over all candidates first, so Kick.12 wins over the earlier
    // Drum Kick. The next pass tries suffix and end pattern on one candidate before moving on, so
    // My Kick.3 wins over the later Big Kick. Fuzzy matching comes last and takes a name that
    // merely contains the base name, as Kick Drum does. The base name is taken literally: the dot
    // in Kick.In doesn't match Kick_In, and the brackets in x (Dbl) don't let it match Vox Dbl.2.
    const struct {
        const char *name;
        std::vector<QString> candidates;
        std::vector<QString> baseNames; // matched in turn against what is left
        AudioOperation operation;
        std::vector<std::optional<QString>> matches;
        QString firstPassLine; // the log line of the first hit, "" when none
    } cases[] = {
        {"exact", {u"Kick"_s}, {u"Kick"_s}, AudioOperation::addAudio, {u"Kick"_s},
         u"DEBUG: Found exact/numbered match: \"Kick\" for \"Kick\""_s},
        {"numbered beats an earlier suffix", {u"Drum Kick"_s, u"Kick.12"_s}, {u"Kick"_s}, AudioOperation::addAudio,
         {u"Kick.12"_s}, u"DEBUG: Found exact/numbered match: \"Kick.12\" for \"Kick\""_s},
        {"a dot without digits is not a number", {u"Kick.a"_s}, {u"Kick"_s}, AudioOperation::addAudio,
         {u"Kick.a"_s}, u"DEBUG: Found fuzzy match: \"Kick.a\" for \"Kick\""_s},
        {"suffix", {u"Kick Drum"_s, u"Drum Kick"_s}, {u"Kick"_s}, AudioOperation::addAudio, {u"Drum Kick"_s},
         u"DEBUG: Found suffix match: \"Drum Kick\" for \"Kick\""_s},
        {"end pattern", {u"Kick Drum"_s, u"Drum Kick.2"_s}, {u"Kick"_s}, AudioOperation::addAudio,
         {u"Drum Kick.2"_s}, u"DEBUG: Found end pattern match: \"Drum Kick.2\" for \"Kick\""_s},
        {"suffix and end pattern on one candidate before the next", {u"Kick In.3"_s, u"Big Kick In"_s},
         {u"Kick In"_s}, AudioOperation::addAudio, {u"Kick In.3"_s},
         u"DEBUG: Found exact/numbered match: \"Kick In.3\" for \"Kick In\""_s},
        {"end pattern before a later suffix", {u"My Kick.3"_s, u"Big Kick"_s}, {u"Kick"_s},
         AudioOperation::addAudio, {u"My Kick.3"_s},
         u"DEBUG: Found end pattern match: \"My Kick.3\" for \"Kick\""_s},
        {"fuzzy", {u"Kick Drum"_s}, {u"Kick"_s}, AudioOperation::addAudio, {u"Kick Drum"_s},
         u"DEBUG: Found fuzzy match: \"Kick Drum\" for \"Kick\""_s},
        {"case-sensitive", {u"kick"_s, u"KICK.1"_s}, {u"Kick"_s}, AudioOperation::addAudio, {std::nullopt}, u""_s},
        {"convert cleans the name", {u"a_b_c_d"_s}, {u"a?b/c\"d"_s}, AudioOperation::convertAudio,
         {u"a_b_c_d"_s}, u"DEBUG: Found exact/numbered match: \"a_b_c_d\" for \"a_b_c_d\""_s},
        {"copy doesn't", {u"a_b"_s}, {u"a?b"_s}, AudioOperation::copyAudio, {std::nullopt}, u""_s},
        {"regex characters are literal", {u"Kick_In"_s, u"x Lead (Bass+).4"_s}, {u"Kick.In"_s, u"Lead (Bass+)"_s},
         AudioOperation::addAudio, {std::nullopt, u"x Lead (Bass+).4"_s},
         u"DEBUG: Found end pattern match: \"x Lead (Bass+).4\" for \"Lead (Bass+)\""_s},
        {"a group in the name is no group", {u"Vox Dbl.2"_s}, {u"x (Dbl)"_s}, AudioOperation::addAudio,
         {std::nullopt}, u""_s},
        {"equal base names take the next one left", {u"Kick"_s, u"Kick.1"_s, u"Snare"_s},
         {u"Kick"_s, u"Kick"_s, u"Kick"_s}, AudioOperation::addAudio, {u"Kick"_s, u"Kick.1"_s, std::nullopt},
         u"DEBUG: Found exact/numbered match: \"Kick\" for \"Kick\""_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TrackModel> candidates;
        for (const QString &name : c.candidates) {
            TrackModel::Args args;
            args.name = name;
            candidates.emplace_back(std::move(args));
        }
        test::LogCapture log;
        // Falls by one for each match and stays for each miss, so a call that removed too much or
        // too little shows in the size check.
        std::size_t left = candidates.size();
        for (std::size_t i = 0; i < c.baseNames.size(); ++i) {
            const std::optional<TrackModel> match =
                PTSLRepository::findAndRemoveMatchingTrack(candidates, c.baseNames[i], c.operation);
            // A wrong hit or miss must stop the test here, before either optional is dereferenced.
            ASSERT_EQ(match.has_value(), c.matches[i].has_value()) << i;
            if (match) {
                EXPECT_EQ(match->name, *c.matches[i]);
                --left;
                // Works because the candidates of a case have distinct names, so the name taken
                // may not appear again.
                for (const TrackModel &rest : candidates) {
                    EXPECT_NE(rest.name, match->name);
                }
            }
            EXPECT_EQ(candidates.size(), left);
        }
        const QStringList hits = log.messages().filter(u"DEBUG: Found "_s);
        // When the first base name finds nothing, the log names it as cleaned for the operation,
        // not as given.
        if (!c.matches[0]) {
            EXPECT_TRUE(log.messages().contains(u"DEBUG: No match found for \""_s +
                                                importCleanName(c.baseNames[0], c.operation) + u"\""_s));
        }
        // hits holds the found lines of the whole case; the first belongs to the first base name
        // that matched, which in the case of Kick.In is the second one.
        if (!c.firstPassLine.isEmpty()) {
            ASSERT_FALSE(hits.isEmpty());
            EXPECT_EQ(hits[0], c.firstPassLine);
        }
    }
}

TEST(FindAndRemoveMatchingTrack, LogsWhatItLooksForAndWhatIsLeft) {
    std::vector<TrackModel> candidates;
    for (const QString &name : {u"a_b.1"_s, u"Snare"_s}) {
        TrackModel::Args args;
        args.name = name;
        candidates.emplace_back(std::move(args));
    }
    test::LogCapture log;
    PTSLRepository::findAndRemoveMatchingTrack(candidates, u"a?b"_s, AudioOperation::convertAudio);
    // The list is compared whole, so a line added, dropped or moved fails here. a?b is searched as
    // a_b because the operation converts.
    EXPECT_EQ(log.messages(), (QStringList{
                                  u"DEBUG: Looking for match - cleanTrackFileName: \"a_b\""_s,
                                  u"DEBUG: Available tracks: [a_b.1, Snare]"_s,
                                  u"DEBUG: Found exact/numbered match: \"a_b.1\" for \"a_b\""_s,
                                  u"DEBUG: Removed track \"a_b.1\" from available tracks"_s,
                                  u"DEBUG: Remaining available tracks: [Snare]"_s,
                              }));
}

// Failures after the first registration end the import with its text and the records so far.
TEST(ImportAudioAdvanced, FailuresAnswerWithTheirTextAndTheRecordsSoFar) {
    const Json fatal = Json::parse(fatalError);
    // The rename case imports five files. Its first rule takes two renames and then gives way to
    // the one that fails, so T0 and T1 are recorded and T2 ends the import. Files that were never
    // reached leave no record.
    const struct {
        const char *name;
        std::vector<Json> script;
        int files;
        QString error;
        Records records;
        QString logLine;
        // An empty list is turned down before Import is sent; in the other cases the request goes
        // out once, refused or not.
        bool sendsImport;
    } cases[] = {
        {"empty list", {}, 0, u"audioFiles cannot be empty"_s, {},
         u"Error in importAudioAdvanced: audioFiles cannot be empty"_s, false},
        {"import refused", {Json{{"command", "Import"}, {"error_json", fatalError}}}, 2,
         u"Import failed: "_s + QString::fromStdString(fatalError), {},
         u"Error in importAudioAdvanced: Import failed: "_s + QString::fromStdString(fatalError), true},
        // The mend: an unreadable selection is not an import without tracks.
        {"reading the new tracks fails",
         {Json{{"command", "GetTrackList"}, {"body_contains", "Selected"}, {"error_json", fatalError}}}, 2,
         QString::fromStdString(fatalError), {},
         u"Error getting selected tracks: "_s + QString::fromStdString(fatalError), true},
        {"rename of the third of five fails",
         {Json{{"command", "RenameTargetTrack"}, {"times", 2}},
          Json{{"command", "RenameTargetTrack"}, {"error_json", fatalError}}},
         5, QString::fromStdString(fatalError), {{u"T0"_s, u"T0"_s}, {u"T1"_s, u"T1"_s}},
         u"Error in importAudioAdvanced: "_s + QString::fromStdString(fatalError), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportBench bench(sessionWith({test::simTrack("Bass")}, c.script));
        ImportAudioRequest request;
        // A colour is set in each case, so the check for no scripts below can fail if colouring
        // starts too early.
        request.color = u"3_14"_s;
        for (int i = 0; i < c.files; ++i) {
            request.trackPaths.push_back(bench.file(u"f%1.wav"_s.arg(i), u"T%1"_s.arg(i)));
        }
        test::LogCapture log;
        const ImportAudioResponse response = bench.import(request);
        EXPECT_FALSE(response.success);
        EXPECT_EQ(response.error, c.error);
        EXPECT_EQ(records(response), c.records);
        EXPECT_TRUE(log.messages().contains(c.logLine)) << log.messages().join(u'\n').toStdString();
        EXPECT_EQ(bench.requestsOf("Import").size(), c.sendsImport ? 1u : 0u);
        if (c.records.empty()) {
            // Nothing coloured or renamed after a failure before the tracks were known.
            EXPECT_TRUE(bench.scripts.calls().empty());
            EXPECT_TRUE(bench.requestsOf("RenameTargetTrack").empty());
        }
    }
}

TEST(ImportAudioAdvanced, AFailedFirstRegistrationReachesTheCaller) {
    ImportBench bench(sessionWith({}, {Json{{"command", "RegisterConnection"}, {"error_json", fatalError}}}));
    ImportAudioRequest request;
    request.trackPaths = {bench.file(u"Kick.wav"_s, u"Kick"_s)};
    test::LogCapture log;
    // The exception itself comes out, not a response with an error in it, as this registration
    // lies ahead of the guarded part.
    EXPECT_THROW(bench.import(request), PtslCommandError);
    EXPECT_EQ(bench.sim.requests().size(), 1u);
    // Not even the starting line is logged, and one request means nothing was tried after the
    // refusal.
    EXPECT_TRUE(log.messages().filter(u"importAudioAdvanced"_s).isEmpty());
}

// Any time-out in the guarded part, a later registration's 8 s bound included, is told as one.
TEST(ImportAudioAdvanced, ATimeOutIsLoggedAsAPtslTimeout) {
    const struct {
        const char *name;
        std::vector<Json> script;
        AudioOperation operation;
        // The position of the request that gets no answer. The convert case hangs on the second
        // registration, which is fourth after the first one, the selection and the import. In the
        // rename case that registration passes, then two track lists and one more registration
        // make the rename the eighth.
        std::size_t hangsAtRequest;
        std::chrono::milliseconds limit;
        QString error;
    } cases[] = {
        {"rename", {Json{{"command", "RenameTargetTrack"}, {"never_answer", true}}}, AudioOperation::addAudio,
         8, 30s, u"PTSL timeout after 30s for command RenameTargetTrack"_s},
        {"a later registration",
         {Json{{"command", "RegisterConnection"}, {"times", 1}},
          Json{{"command", "RegisterConnection"}, {"never_answer", true}}},
         AudioOperation::convertAudio, 4, 8s, u"PTSL timeout after 8s for command RegisterConnection"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportBench bench(sessionWith({test::simTrack("Kick")}, c.script));
        ImportAudioRequest request;
        request.trackPaths = {bench.file(u"Kick.wav"_s, u"Kick"_s)};
        request.audioOperation = c.operation;
        test::LogCapture log;
        // Not awaited yet: the command hangs until the manual clock is moved below.
        auto importing = bench.repository->importAudioAdvanced(request);
        // The clock may move only once the hanging request has arrived; moved earlier, it would
        // run out the limit of a different command or none.
        ASSERT_TRUE(test::spinUntil([&] { return bench.sim.requests().size() == c.hangsAtRequest; }));
        bench.ptslClock.advance(c.limit);
        const ImportAudioResponse response = test::runTask(std::move(importing));
        EXPECT_FALSE(response.success);
        EXPECT_EQ(response.error, c.error);
        EXPECT_TRUE(response.renamed.empty());
        EXPECT_TRUE(log.messages().contains(u"Error in importAudioAdvanced (PTSL timeout, 1 files, "_s +
                                            enumText(c.operation) + u"): "_s + c.error))
            << log.messages().join(u'\n').toStdString();
    }
}

// Colour codes: "None", a row and column, or nothing; colouring never fails the import.
TEST(ImportAudioAdvanced, ColoursThroughThePaletteOrLeavesItClosed) {
    // The code is split at underscores: 3_14 is row 3, column 14, and x_2 becomes row 1, column 2.
    // 1_2_3 and an empty code run no script. When the click or None script fails, the palette is
    // still closed and the import succeeds.
    const struct {
        const char *name;
        QString code;
        std::function<void(test::FakeProcessRunner &)> rules;
        QStringList scripts;
        QString clickContains;
        QString logLine;
    } cases[] = {
        {"row and column", u"3_14"_s, {}, {u"open color palette"_s, u"palette click"_s, u"close color palette"_s},
         u"click UI element 14 of row 3 "_s, {}},
        {"a part that isn't a number counts 1", u"x_2"_s, {},
         {u"open color palette"_s, u"palette click"_s, u"close color palette"_s}, u"click UI element 2 of row 1 "_s, {}},
        {"None", u"None"_s, {}, {u"open color palette"_s, u"none button"_s, u"close color palette"_s},
         u"localhost:50123/click_at\""_s, {}},
        {"three parts", u"1_2_3"_s, {}, {}, {}, {}},
        {"empty", u""_s, {}, {}, {}, {}},
        {"palette click fails to start", u"3_14"_s,
         [](test::FakeProcessRunner &p) {
             p.onContaining(u"osascript"_s, u"-- kavrin: palette click"_s).startFailure = u"No such file"_s;
         },
         {u"open color palette"_s, u"palette click"_s, u"close color palette"_s}, {}, u"Error applying color: "_s},
        {"None button script fails", u"None"_s,
         [](test::FakeProcessRunner &p) {
             p.onContaining(u"osascript"_s, u"-- kavrin: none button"_s).result = {1, u""_s, u"not frontmost"_s};
         },
         {u"open color palette"_s, u"none button"_s, u"close color palette"_s}, {}, u"AppleScript error: not frontmost"_s},
    };
    // One session serves all cases and keeps the tracks of earlier ones, so the name T may be
    // taken already; this test leaves track names unchecked.
    test::PtslSim sim(sessionWith({}));
    QTemporaryDir dir;
    test::FakeClock ptslClock(test::FakeClock::Mode::manual);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock;
        test::FakeProcessRunner processes;
        // The failing answer is set for one script by its marker line; the general rule after it
        // lets the others succeed.
        if (c.rules) {
            c.rules(processes);
        }
        processes.on(u"osascript"_s);
        const auto repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock),
                                                       PtslImportServices{clock, processes, localServer});
        const QString path = dir.filePath(u"%1.wav"_s.arg(c.name));
        QFile(path).open(QIODevice::WriteOnly);
        ImportAudioRequest request;
        request.trackPaths = {{path, QFileInfo(path).fileName(), u"T"_s}};
        request.color = c.code;
        test::LogCapture log;
        const ImportAudioResponse response = test::runTask(repository->importAudioAdvanced(request));
        EXPECT_TRUE(response.success);
        EXPECT_EQ(scriptNames(processes.calls()), c.scripts);
        for (const ProcessRequest &call : processes.calls()) {
            EXPECT_FALSE(call.limit.has_value()) << test::scriptNameOf(call.args).toStdString();
        }
        if (!c.clickContains.isEmpty()) {
            EXPECT_TRUE(processes.calls().at(1).args.value(1).contains(c.clickContains));
        }
        // The waits after placement and after reading the tracks, and one after opening the palette.
        EXPECT_EQ(clock.delays().size(), c.scripts.isEmpty() ? 2u : 3u);
        if (!c.logLine.isEmpty()) {
            EXPECT_FALSE(log.messages().filter(c.logLine).isEmpty()) << log.messages().join(u'\n').toStdString();
        }
    }
}

TEST(ImportAudioAdvanced, PaletteScriptsMatchTheirGoldenFiles) {
    // The whole script text is compared with a stored file, so a change in wording or spacing
    // shows here, while the tests above look for single fragments.
    test::expectMatchesGolden(colorPaletteClickScript(3, 14, u"http://localhost:64183"_s),
                              u"ptsl_import/palette_click.applescript"_s);
    test::expectMatchesGolden(noneButtonScript(u"http://localhost:64183"_s), u"ptsl_import/none_button.applescript"_s);
}

// The palette scripts against fake-osascript with the rules for a healthy Pro Tools.
TEST(ImportAudioAdvanced, ColoursThroughFakeOsascript) {
    test::FakeTools tools;
    QFile rules(QStringLiteral(KAVRIN_STANDIN_RULES_DIR "/pro-tools.json"));
    ASSERT_TRUE(rules.open(QIODevice::ReadOnly));
    tools.setRules(nlohmann::json::parse(rules.readAll().toStdString()));
    // The scripts run in the environment that FakeTools supplies, and tools.calls() records them.
    test::StandInProcesses processes(tools.processEnvironment());
    test::PtslSim sim(sessionWith({}));
    test::FakeClock ptslClock(test::FakeClock::Mode::manual);
    test::FakeClock clock;
    const auto repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock),
                                                   PtslImportServices{clock, processes, localServer});
    QTemporaryDir dir;
    QStringList colours;
    // "None" first: no palette click has brought Pro Tools forward yet, and the None button is
    // clicked only with Pro Tools in front.
    for (const QString &code : {u"None"_s, u"2_5"_s}) {
        const QString path = dir.filePath(code + u".wav"_s);
        QFile(path).open(QIODevice::WriteOnly);
        ImportAudioRequest request;
        request.trackPaths = {{path, code + u".wav"_s, code}};
        request.color = code;
        test::LogCapture log;
        EXPECT_TRUE(test::runTask(repository->importAudioAdvanced(request)).success);
        // The import succeeds even when colouring fails, so only the log can show that a script
        // went wrong.
        EXPECT_TRUE(log.messages().filter(u"AppleScript error"_s).isEmpty());
    }
    QStringList names;
    for (const auto &call : tools.calls()) {
        // The first line of each script is a comment naming it, which is enough to check the
        // order.
        names << call.args.value(1).section(u'\n', 0, 0);
    }
    EXPECT_EQ(names, (QStringList{u"-- kavrin: open color palette"_s, u"-- kavrin: none button"_s,
                                  u"-- kavrin: close color palette"_s, u"-- kavrin: open color palette"_s,
                                  u"-- kavrin: palette click"_s, u"-- kavrin: close color palette"_s}));
}

} // namespace
} // namespace kavrin
