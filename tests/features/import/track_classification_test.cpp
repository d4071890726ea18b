/*
 * Drives whole import classification passes and checks the tracks, files, flags, requests and log
 * lines they leave behind. Most tests build a ScriptedLocalServer, point a ClassifyRig at its
 * address, set the instrument classes and add files; then they run a pass on the rig's engine. The
 * server calls its script from several threads at once, so scripts that count or wait guard their
 * own state with a mutex. Tests that must see or disturb a running pass do it from the engine's
 * rebuild callback. Two table tests check the custom-type match and the mapping of an answer
 * without a server, and two tests near the end use the real local server.
 */
#include "classify_rig.h"
#include "engines/services/naming_repetition.h"
#include "engines/services/posthog_client.h"
#include "fake_process_runner.h"
#include "features/import/internal/track_classification.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "recording_error_presenter.h"
#include "real_converter.h"
#include "run_task.h"
#include "services_sim.h"
#include "standin_http_server.h"
#include "wav_files.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using test::ClassifyRig;

// The class colours all differ, so a track's colour tells which class it was taken from, even
// where two classes give the same type.
constexpr quint32 kDrums = 0xFF112233;
constexpr quint32 kDrumsLater = 0xFF445566;
constexpr quint32 kVocals = 0xFF778899;
// No class made here has this colour. The tests expect it on tracks of type "others" and, under
// the "Default" colour setting, on a vocals track too.
constexpr quint32 kOthers = 0xFF102E52;

// The id is the lower-cased name, so "Drums" and "DRUMS" both get the id "drums". Tests that need
// to know which of the two was used must look at the colour, not the type.
InstrumentClass makeClass(const QString &name, quint32 color, std::vector<InstrumentType> types) {
    return InstrumentClass({.color = color, .id = name.toLower(), .types = std::move(types), .name = name});
}

// Drums (kick, snare), Vocals (vox, the custom Lead+Vox) and a second class named like Drums,
// without types, whose colour is the one drum tracks get (the last class of that name).
std::vector<InstrumentClass> workingClasses() {
    return {makeClass(u"Drums"_s, kDrums, {{u"kick"_s, u"Kick"_s}, {u"snare"_s, u"Snare"_s}}),
            makeClass(u"Vocals"_s, kVocals,
                      {{u"vox"_s, u"Vox"_s}, InstrumentType::custom(u"custom_lead_vox"_s, u"Lead+Vox"_s)}),
            makeClass(u"DRUMS"_s, kDrumsLater, {})};
}

// Builds the JSON body of a successful /instrument answer. The silence flag is the text "True" or
// "False", not a JSON boolean, and instrument and category are arrays of one word. The category is
// "drums" whatever the instrument: a vox answer carries it too and its track is still expected in
// vocals, so the class has to come from the instrument word.
std::string classifiedAnswer(const std::string &name, const std::string &instrument, bool silent = false) {
    nlohmann::json answer = {
        {"corrupted", false},
        {"info",
         {{"duration", 1.5}, {"channels", 1}, {"sample_rate", 48000}, {"bit_depth", 24},
          {"is_silence", silent ? "True" : "False"}}},
        {"instrument", {instrument}},
        {"category", {"drums"}},
        {"name", name}};
    return answer.dump();
}

// A local-server stand-in that answers each request through `answer` and records what it was asked.
class ScriptedLocalServer {
public:
    // One GET as the handler saw it, with its path and its query parameters. The query is a plain
    // map, so a key sent twice keeps just one of its values.
    struct Request {
        std::string path;
        std::map<std::string, std::string> query;
    };
    // The status defaults to 200, so a script that only sets a body gives a successful answer.
    struct Answer {
        int status = 200;
        std::string body;
    };
    using Script = std::function<Answer(const Request &, int index)>;

    // The script is called once per request, with the request and its zero-based place in order of
    // arrival.
    explicit ScriptedLocalServer(Script script) : script_(std::move(script)) {}

    QString baseUrl() const { return server_.baseUrl(); }
    // Hands out a copy made under the lock, since server threads may be appending while a test
    // reads. The copy doesn't grow with later requests, so a test has to call again to see them.
    std::vector<Request> requests() {
        const std::lock_guard lock(mutex_);
        return requests_;
    }
    // Goes through requests() and so takes the lock, which lets a test call it while a pass is
    // still running.
    std::size_t count() { return requests().size(); }

private:
    // Runs on the server's threads and without mutex_ held, so two calls can overlap. A script
    // that keeps state of its own has to lock it itself.
    Script script_;
    std::mutex mutex_;
    // In order of arrival, which for files asked side by side need not be the order they were
    // added in.
    std::vector<Request> requests_;
    // Has to stay the last member. Its handlers use script_, mutex_ and requests_, so it must be
    // built after them and, as members are destroyed in reverse order, stopped before they go.
    test::StandinHttpServer server_{[this](test::StandinHttpServer &, httplib::Server &http) {
        // As the local server does, it handles a whole pass's requests at once.
        http.new_task_queue = [] { return new httplib::ThreadPool(2 * kClassificationsInFlight); };
        // The pattern takes any GET path, so the choice between /instrument, /instrument_refresh
        // and an error is left to the script.
        http.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            Request seen{request.path, {}};
            for (const auto &[key, value] : request.params) {
                seen.query[key] = value;
            }
            int index = 0;
            {
                // The index is read and the request appended under one lock. With two locks, two
                // requests arriving together could get the same index, and an index would no
                // longer be the request's position in requests().
                const std::lock_guard lock(mutex_);
                index = static_cast<int>(requests_.size());
                requests_.push_back(seen);
            }
            // Called after the lock is released. A script may block for seconds, as the in-flight
            // test does, and other requests still have to be recorded meanwhile; holding mutex_
            // here would let them in one at a time.
            const Answer answer = script_(seen, index);
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        });
    }};
};

// Answers /instrument by the file's name: "<instrument>_..." gives that instrument, named after it.
ScriptedLocalServer::Answer byFileName(const ScriptedLocalServer::Request &request) {
    // The filename parameter carries a full path, so the last section after "/" is taken. at()
    // throws when the parameter is missing.
    const QString file = QString::fromStdString(request.query.at("filename")).section(u'/', -1);
    // The cut at "_" comes first and the cut at "." covers names without one: "kick_in.wav" gives
    // "kick", "corrupt.wav" gives "corrupt" and "Theremin_2.WAV" gives "theremin".
    const std::string word = file.section(u'_', 0, 0).section(u'.', 0, 0).toLower().toStdString();
    if (word == "corrupt") {
        return {200, R"({"corrupted": true})"};
    }
    // The word must not be empty, since its first character is indexed below; a scripted file name
    // therefore can't start with "_" or ".".
    QString name = QString::fromStdString(word);
    name[0] = name[0].toUpper();
    // "silent" anywhere in the file name marks the file as silent, so "kick_silent_1.wav" is
    // answered as a silent kick.
    return {200, classifiedAnswer(name.toStdString(), word, file.contains(u"silent"_s))};
}

// The state a pass must leave, whether its files were classified, failed or were removed: no flag
// still raised and no track still a placeholder. The loop passes trivially on an empty list, so
// tests that expect tracks check their number or names as well.
void expectSettled(ClassifyRig &rig) {
    EXPECT_FALSE(rig.engine->isProcessing());
    EXPECT_FALSE(rig.flow()->isClassifying);
    EXPECT_FALSE(rig.flow()->isConvertingToMono);
    for (const auto &track : rig.instruments()->tracks) {
        EXPECT_NE(track->type, u"pending"_s) << track->name.toStdString();
        EXPECT_TRUE(track->processed) << track->name.toStdString();
    }
}

// --- The custom-type match and the mapping of an answer onto the classes ---

struct MatchCase {
    // Shown through SCOPED_TRACE, so a failure names the row of the table it came from.
    const char *title;
    std::vector<InstrumentClass> classes;
    QString file;
    std::optional<std::pair<QString, QString>> expected; // class, type id
};

TEST(CustomTypeTokensMatch, FirstClassThenFirstCustomTypeWhoseTokensAllOccur) {
    const auto custom = InstrumentType::custom;
    // The type named "-" is placed first on purpose for these cases: if a name that yields no
    // tokens counted as a match, it would win over "Lead Vox" in each row that uses these classes.
    const std::vector<InstrumentClass> vocals{
        makeClass(u"Vocals"_s, kVocals, {custom(u"dash"_s, u"-"_s), custom(u"lv"_s, u"Lead Vox"_s)})};
    // A type matches when all its tokens are among the file's. "Lead Vox" needs lead and vox:
    // "vox_lead_take2" has both, while "leadvox" is a single different token. "Kick.WAV" keeps its
    // upper-case ending, so "wav" stays as a token and "Kick WAV" matches. From "Kick Snare.aiff"
    // the whole ending goes; taking off just ".aif" would leave "snaref", and "Snare Kick" would
    // miss.
    const std::vector<MatchCase> cases{
        {"tokens in any order", vocals, u"vox_lead_take2.wav"_s, std::pair{u"Vocals"_s, u"lv"_s}},
        {"a glued word is one token", vocals, u"leadvox.wav"_s, std::nullopt},
        {"a type of no tokens never matches", vocals, u"-.wav"_s, std::nullopt},
        {"blanks, hyphens and dots split", vocals, u"Vox - Lead.take 3.aif"_s, std::pair{u"Vocals"_s, u"lv"_s}},
        {"built-in types are not tried",
         {makeClass(u"Drums"_s, kDrums, {{u"kick"_s, u"Kick"_s}})},
         u"kick.wav"_s,
         std::nullopt},
        {"extensions are removed case-sensitively",
         {makeClass(u"Drums"_s, kDrums, {custom(u"kw"_s, u"Kick WAV"_s)})},
         u"Kick.WAV"_s,
         std::pair{u"Drums"_s, u"kw"_s}},
        {"a lower-case extension is removed whole",
         {makeClass(u"Drums"_s, kDrums, {custom(u"kw"_s, u"Kick WAV"_s), custom(u"ks"_s, u"Snare Kick"_s)})},
         u"Kick Snare.aiff"_s,
         std::pair{u"Drums"_s, u"ks"_s}},
        {"the first class wins over the order of the types",
         {makeClass(u"Synths"_s, 1, {custom(u"pad"_s, u"Pad"_s), custom(u"lead"_s, u"Lead"_s)}),
          makeClass(u"Vocals"_s, 2, {custom(u"vox"_s, u"Vox"_s)})},
         u"lead_vox.wav"_s,
         std::pair{u"Synths"_s, u"lead"_s}},
    };
    for (const MatchCase &entry : cases) {
        SCOPED_TRACE(entry.title);
        const auto match = customTypeTokensMatch(entry.classes, entry.file);
        // Has to stop the test on a mismatch, because the lines below dereference entry.expected
        // whenever there is a match.
        ASSERT_EQ(match.has_value(), entry.expected.has_value());
        if (match) {
            EXPECT_EQ(match->className, entry.expected->first);
            EXPECT_EQ(match->type.id, entry.expected->second);
        }
    }
}

TEST(GetCustomType, MapsTheInstrumentWordThenTheInstrumentTypeOntoTheClasses) {
    // Both classes have a type with the id "bd" but under different names, so the name put into
    // the result, "kick" or "bass drum", shows which class was found.
    const std::vector<InstrumentClass> classes{makeClass(u"Drums"_s, kDrums, {{u"bd"_s, u"Kick"_s}}),
                                               makeClass(u"Bass Drums"_s, 1, {{u"bd"_s, u"Bass Drum"_s}})};
    struct Case {
        const char *title;
        Json answer;
        QString name;
        QString type;
    };
    // In the first row "BD" finds Drums before Bass Drums. The name is lower-cased and its token
    // "bd" replaced by the type's name, while "bdx" stays because whole tokens are swapped: "BD 01
    // bdx" becomes "kick 01 bdx". In the second row "thing" finds nothing, so instrument_type is
    // looked up and "Thing bd" becomes "thing kick". Without a class the name keeps its case.
    const std::vector<Case> cases{
        {"the word's first class, its token swapped",
         {{"instrument", {"BD"}}, {"instrument_type", {"BD"}}, {"name", "BD 01 bdx"}},
         u"kick 01 bdx"_s,
         u"drums"_s},
        {"the second lookup when the word is unknown",
         {{"instrument", {"thing"}}, {"instrument_type", {"bd"}}, {"name", "Thing bd"}},
         u"thing kick"_s,
         u"drums"_s},
        {"no class: others, the name as it came",
         {{"instrument", {"theremin"}}, {"instrument_type", {"theremin"}}, {"name", "Theremin"}},
         u"Theremin"_s,
         u"others"_s},
        {"nothing in the answer", Json::object(), QString(), u"others"_s},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.title);
        const CustomType result = getCustomType(classes, entry.answer);
        // In the last row the expected name is a null QString, which compares equal to an empty
        // one, so either result passes.
        EXPECT_EQ(result.name, entry.name);
        EXPECT_EQ(result.type, entry.type);
    }
}

// --- Passes against a scripted stand-in ---

TEST(TrackClassificationPass, PlaceholdersFirstThenEachTrackClassifiedNamedAndColoured) {
    // Kick and snare have a type in the working classes and theremin has none, so one pass covers
    // both the matched and the unmatched path.
    ScriptedLocalServer server([](const auto &request, int) { return byFileName(request); });
    ClassifyRig rig(server.baseUrl());
    rig.classes()->setInstrumentClasses(workingClasses());
    rig.files()->addFiles(rig.filesNamed({u"snare_top.wav"_s, u"theremin_1.wav"_s, u"kick_in.wav"_s}));
    bool sawPlaceholders = false;
    // Placeholders exist only while the pass runs, so they are checked from inside the callback,
    // the first time it sees three tracks. The flag limits the check to that moment, because later
    // calls find tracks that are already classified.
    rig.engine->rebuild = [&] {
        if (!sawPlaceholders && rig.instruments()->tracks.size() == 3) {
            sawPlaceholders = true;
            EXPECT_TRUE(rig.flow()->isClassifying);
            for (const auto &track : rig.instruments()->tracks) {
                EXPECT_EQ(track->type, u"pending"_s);
                EXPECT_EQ(track->color, 0xFF9E9E9Eu);
                EXPECT_EQ(track->name, fileDisplayName(track->file));
            }
        }
    };

    test::runTask(rig.engine->classifyInstrumentsNew());

    // Without this the checks in the callback could be skipped unnoticed, for instance if rebuild
    // was never called with three tracks in the list.
    EXPECT_TRUE(sawPlaceholders);
    expectSettled(rig);
    // Grouped by type order (kick, snare, ...), the unmatched last.
    // No name carries its file's extension, an unknown instrument's neither.
    EXPECT_EQ(rig.trackNames(), (QStringList{u"Kick"_s, u"Snare"_s, u"Theremin_1"_s}));
    const auto kick = rig.trackOf(u"kick_in.wav"_s);
    EXPECT_EQ(kick->type, u"drums"_s);
    // The type "drums" fits two classes; the colour is that of the later one, although the kick
    // type itself belongs to the first.
    EXPECT_EQ(kick->color, kDrumsLater);
    EXPECT_EQ(kick->instrumentType, u"kick"_s);
    EXPECT_EQ(kick->info.sampleRate().value().value, 48000);
    EXPECT_EQ(rig.trackOf(u"theremin_1.wav"_s)->type, u"others"_s);
    EXPECT_EQ(rig.trackOf(u"theremin_1.wav"_s)->color, kOthers);
    // The rig notes the time bounds of each client it is asked to make, so the loop covers the
    // clients of this pass: 15 seconds to connect and 45 to receive.
    for (const auto &bounds : rig.requestedBounds) {
        EXPECT_EQ(bounds.connect, std::chrono::milliseconds(15s));
        EXPECT_EQ(bounds.receive, std::chrono::milliseconds(45s));
    }
    // A second pass finds nothing new and asks nothing.
    const std::size_t asked = server.count();
    test::runTask(rig.engine->classifyInstrumentsNew());
    EXPECT_EQ(server.count(), asked);
}

TEST(TrackClassificationPass, AListClearedDuringTheMonoStepIsNotCalledBackAfterwards) {
    // Stereo files: the mono step passes over files already known to be mono.
    ScriptedLocalServer server([](const auto &request, int) {
        // byFileName reports one channel, which would make the mono step pass over the file, so
        // the channel count is rewritten to 2 in the finished body.
        auto answer = byFileName(request);
        auto body = nlohmann::json::parse(answer.body);
        body["info"]["channels"] = 2;
        answer.body = body.dump();
        return answer;
    });
    QTemporaryDir appFolder;
    test::FakeProcessRunner kv;
    ClassifyRig rig(server.baseUrl(), test::FakeClock::Mode::immediate,
                    ClassifyRig::Converter{kv, appFolder.filePath(u"Kavrin"_s)});
    // The converter's output has two lines, the verdict and then the URL of the mono file or
    // "none". Kick's second line names a file, and the track is expected to point at it
    // afterwards.
    kv.on(appFolder.filePath(u"kv"_s), QStringList{rig.pathOf(u"kick_in.wav"_s)}).result =
        ProcessResult{0, u"Fake Stereo\nfile:///tmp/mono/kick_in.wav\n"_s, {}};
    // Set up without arguments, this is the reply for files that have none of their own, here the
    // snare. Its "none" means there is no mono file to swap in.
    kv.on(appFolder.filePath(u"kv"_s)).result = ProcessResult{0, u"Stereo\nnone\n"_s, {}};
    rig.classes()->setInstrumentClasses(workingClasses());
    rig.instruments()->setStereoMonoActive(true);
    rig.files()->addFiles(rig.filesNamed({u"kick_in.wav"_s, u"snare_top.wav"_s}));
    // The list's callback; Clear deletes the list as the mono step starts, and the list lets go
    // of its callback as it goes.
    bool cleared = false;
    // rebuild is null after the clear, so this can only rise if the engine kept a copy of the
    // callback and still calls it.
    int callsAfterClear = 0;
    rig.engine->rebuild = [&] {
        if (cleared) {
            ++callsAfterClear;
        } else if (rig.flow()->isConvertingToMono) {
            // Set before the callback is dropped: assigning nullptr may destroy this lambda while
            // it runs, so nothing that uses its captures may come after that.
            cleared = true;
            rig.engine->rebuild = nullptr;
        }
    };

    test::runTask(rig.engine->classifyInstrumentsNew());

    ASSERT_TRUE(cleared);
    // Both files still go through the converter after the callback has gone, and kick still gets
    // its mono file. Losing the list's callback must not stop the pass.
    EXPECT_EQ(kv.calls().size(), 2u);
    EXPECT_EQ(fileDisplayPath(rig.trackOf(u"kick_in.wav"_s)->file), u"/tmp/mono/kick_in.wav"_s);
    EXPECT_EQ(callsAfterClear, 0);
    expectSettled(rig);
}

TEST(TrackClassificationPass, TriesThreeTimesOneSecondApartOnTheInjectedClock) {
    // Each file is retried on its own: kick_a answers at its third ask, snare_b never.
    std::mutex mutex;
    // Counts the asks per file name. The server calls the script from several threads, so the map
    // is touched only under the mutex.
    std::map<std::string, int> asks;
    ScriptedLocalServer server([&](const auto &request, int) -> ScriptedLocalServer::Answer {
        const std::string &file = request.query.at("filename");
        int ask = 0;
        {
            const std::lock_guard lock(mutex);
            ask = ++asks[file];
        }
        // Kick succeeds at the last permitted attempt and snare fails at all three, so one pass
        // shows both ends of the retry rule.
        if (ask == 3 && file.find("kick") != std::string::npos) {
            return byFileName(request);
        }
        return {500, R"({"detail": "busy"})"};
    });
    // In manual mode time moves only through advance(), so the test decides when a retry becomes
    // due.
    ClassifyRig rig(server.baseUrl(), test::FakeClock::Mode::manual);
    rig.classes()->setInstrumentClasses(workingClasses());
    rig.files()->addFiles(rig.filesNamed({u"kick_a.wav"_s, u"snare_b.wav"_s}));
    test::LogCapture log;

    // Kept instead of run to its end here: the pass will wait for a clock that only the loop below
    // moves, so waiting for it now would hang.
    auto pass = rig.engine->classifyInstrumentsNew();
    // Both files are asked at once, and each retry waits its second on the clock before it asks.
    for (std::size_t asked : {2u, 4u}) {
        // Waits for the delays, not the requests. A delay is registered after a failed answer, so
        // once both are there both asks are over; advancing the clock any earlier could miss a
        // file that hasn't begun to wait.
        ASSERT_TRUE(test::spinUntil([&] { return rig.clock.delays().size() == asked; })) << asked;
        EXPECT_EQ(server.count(), asked);
        // A full second still lies ahead, so the retry is due neither at once nor later than one
        // second.
        EXPECT_EQ(*rig.clock.nextDueIn(), std::chrono::milliseconds(1s));
        rig.clock.advance(1s);
    }
    // The second advance has released the third and last asks, and no wait follows them, so the
    // pass can now run to its end without the clock.
    test::runTask(std::move(pass));

    // Two files at three asks each make six requests, with a wait between asks only: two waits per
    // file, hence the four delays of one second below.
    EXPECT_EQ(server.count(), 6u);
    EXPECT_EQ(rig.clock.delays(), (std::vector<std::chrono::milliseconds>(4, 1s)));
    const auto kick = rig.trackOf(u"kick_a.wav"_s);
    EXPECT_EQ(kick->type, u"drums"_s);
    const auto snare = rig.trackOf(u"snare_b.wav"_s);
    EXPECT_EQ(snare->type, u"others"_s);
    EXPECT_EQ(snare->color, kOthers);
    // With no answer to take a name from, the track is named after its file, without the extension
    // and with a capital first letter.
    EXPECT_EQ(snare->name, u"Snare_b"_s);
    EXPECT_EQ(snare->instrumentType, u"others"_s);
    EXPECT_TRUE(log.contains(u"Localserver classify failed for snare_b.wav after 3 attempts: Bad response: 500"_s));
    expectSettled(rig);
}

TEST(TrackClassificationPass, KeepsTwiceAsManyFilesInFlightAsTheLocalServerHasWorkers) {
    // Every answer is held until twice as many files as the local server has workers have been
    // asked; a pass that asks fewer at once is let go after a few seconds, and fails.
    constexpr int kFiles = kClassificationsInFlight + 5;
    std::mutex mutex;
    std::condition_variable asked;
    // Never lowered, so once enough requests have come the wait below lets the remaining five
    // files straight through.
    int arrived = 0;
    // Raised on entry and lowered just before the answer, both under the mutex, so its peak is the
    // number of requests the server held at one time.
    int inFlight = 0;
    int mostInFlight = 0;
    bool letGo = false;
    ScriptedLocalServer server([&](const auto &request, int) {
        std::unique_lock lock(mutex);
        ++arrived;
        mostInFlight = std::max(mostInFlight, ++inFlight);
        // Wakes the requests already waiting, so they look again at how many have arrived.
        asked.notify_all();
        // wait_for gives up the lock while it waits, which lets further requests in to be counted.
        // If too few come within five seconds, letGo opens the gate for later requests too, so a
        // failing pass ends soon and doesn't spend five seconds on each further batch.
        if (!asked.wait_for(lock, 5s, [&] { return letGo || arrived >= kClassificationsInFlight; })) {
            letGo = true;
        }
        --inFlight;
        return byFileName(request);
    });
    ClassifyRig rig(server.baseUrl());
    rig.classes()->setInstrumentClasses(workingClasses());
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        names << u"kick_%1.wav"_s.arg(i);
    }
    rig.files()->addFiles(rig.filesNamed(names));

    test::runTask(rig.engine->classifyInstrumentsNew());

    EXPECT_EQ(mostInFlight, kClassificationsInFlight);
    EXPECT_EQ(server.count(), std::size_t(kFiles));
    expectSettled(rig);
}

TEST(TrackClassificationPass, LaterPassesAskThroughTheClientsEarlierPassesMade) {
    // A client's end holds the window while its network thread stops, so none ends between drops.
    ScriptedLocalServer server([](const auto &request, int) { return byFileName(request); });
    ClassifyRig rig(server.baseUrl());
    rig.classes()->setInstrumentClasses(workingClasses());
    // Adds a batch and runs its pass to the end. The prefix keeps file names from repeating
    // between batches, so each file is new to the list and is asked for once.
    const auto drop = [&rig](const QString &prefix, int count) {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names << u"kick_%1_%2.wav"_s.arg(prefix).arg(i);
        }
        rig.files()->addFiles(rig.filesNamed(names));
        test::runTask(rig.engine->classifyInstrumentsNew());
    };
    // The first pass makes a client for each of its three files, and the second, with two files,
    // makes none. The third has more files than the in-flight limit and fills the set up to that
    // limit, not to its file count; the fourth finds a client for each of its files already there.
    struct {
        const char *prefix;
        int files;
        std::size_t clientsMadeByThen;
    } const drops[] = {
        {"first", 3, 3},
        {"second", 2, 3},
        {"third", kClassificationsInFlight + 4, std::size_t(kClassificationsInFlight)},
        {"fourth", kClassificationsInFlight, std::size_t(kClassificationsInFlight)},
    };
    // A running total over the drops, 3 and then 5 and so on, to compare with the server's count,
    // which also grows from pass to pass.
    std::size_t files = 0;
    for (const auto &next : drops) {
        drop(QString::fromLatin1(next.prefix), next.files);
        files += std::size_t(next.files);
        // One entry is recorded per client made, so the size stands still when a pass reuses the
        // clients it finds.
        EXPECT_EQ(rig.requestedBounds.size(), next.clientsMadeByThen) << next.prefix;
        EXPECT_EQ(server.count(), files) << next.prefix;
    }
    expectSettled(rig);
}

TEST(TrackClassificationPass, ACorruptedFileLeavesWithItsTrackAndThePassGoesOn) {
    ScriptedLocalServer server([](const auto &request, int) { return byFileName(request); });
    ClassifyRig rig(server.baseUrl());
    // Put into the context before the pass starts, so that its message is recorded here and can be
    // compared word for word.
    const auto shown = std::make_shared<test::RecordingErrorPresenter>();
    rig.context.errorPresenter = shown;
    rig.classes()->setInstrumentClasses(workingClasses());
    rig.files()->addFiles(
        rig.filesNamed({u"kick_1.wav"_s, u"corrupt_2.wav"_s, u"snare_3.wav"_s, u"corrupt_4.aif"_s}));

    test::runTask(rig.engine->classifyInstrumentsNew());

    // The user hears which files went, once for the pass.
    EXPECT_EQ(shown->shown,
              QStringList{u"Left out of the import: corrupt_2.wav (corrupted), corrupt_4.aif (corrupted)"_s});
    EXPECT_EQ(rig.trackNames(), (QStringList{u"Kick"_s, u"Snare"_s}));
    // The corrupted files leave the file list as well as the track list. Left there, a later pass
    // would meet them again as files without a track.
    EXPECT_EQ(rig.filePaths(), (QStringList{rig.pathOf(u"kick_1.wav"_s), rig.pathOf(u"snare_3.wav"_s)}));
    // Four files, four requests: a "corrupted" answer is final and isn't retried the way a failed
    // request is.
    EXPECT_EQ(server.count(), 4u);
    expectSettled(rig);
}

TEST(TrackClassificationPass, TracksNamedAlikeAreNumberedInListOrder) {
    // Ignores the request, so all three files get the name "Kick". Their own names differ, which
    // means the numbers can only come from the repeated answer.
    ScriptedLocalServer server([](const auto &, int) -> ScriptedLocalServer::Answer {
        return {200, classifiedAnswer("Kick", "kick")};
    });
    ClassifyRig rig(server.baseUrl());
    rig.classes()->setInstrumentClasses(workingClasses());
    rig.files()->addFiles(rig.filesNamed({u"bd_one.wav"_s, u"bd_two.wav"_s, u"bd_three.wav"_s}));

    test::runTask(rig.engine->classifyInstrumentsNew());

    EXPECT_EQ(rig.trackNames(), (QStringList{u"Kick"_s, u"Kick 2"_s, u"Kick 3"_s}));
    // The third file added holds the third place, so "Kick 3" went to the last file dropped,
    // whatever order the answers came in.
    EXPECT_EQ(fileDisplayName(rig.instruments()->tracks[2]->file), u"bd_three.wav"_s);
    expectSettled(rig);
}

// While answers arrive every track keeps its place, and each shows its class as its answer comes;
// the list moves once, when the pass has classified every file.
TEST(TrackClassificationPass, TracksKeepTheirPlacesWhileAnswersArriveAndTheListSettlesOnce) {
    ScriptedLocalServer server([](const auto &request, int) { return byFileName(request); });
    ClassifyRig rig(server.baseUrl());
    rig.classes()->setInstrumentClasses(workingClasses());
    const QStringList dropped{u"vox_1.wav"_s, u"snare_2.wav"_s, u"theremin_3.wav"_s, u"kick_4.wav"_s, u"snare_5.wav"_s};
    rig.files()->addFiles(rig.filesNamed(dropped));
    // Holds an order only when it differs from the one before. A list that moves once therefore
    // leaves exactly two entries, however often rebuild is called.
    std::vector<QStringList> orders;
    int classifiedSeen = 0;
    rig.engine->rebuild = [&] {
        QStringList order;
        int classified = 0;
        for (const auto &track : rig.instruments()->tracks) {
            order << fileDisplayName(track->file);
            classified += track->processed ? 1 : 0;
        }
        if (orders.empty() || orders.back() != order) {
            orders.push_back(order);
        }
        // Keeps the highest count seen. Reaching 5 proves that the callback also ran with all
        // files classified.
        classifiedSeen = std::max(classifiedSeen, classified);
    };

    test::runTask(rig.engine->classifyInstrumentsNew());

    EXPECT_EQ(classifiedSeen, 5);
    // From drop order to type order: kick, the two snares in the order they were dropped, vox, and
    // the unknown theremin last. Any order in between would show up as a third entry.
    EXPECT_EQ(orders, (std::vector<QStringList>{
                          dropped,
                          {u"kick_4.wav"_s, u"snare_2.wav"_s, u"snare_5.wav"_s, u"vox_1.wav"_s, u"theremin_3.wav"_s}}));
    expectSettled(rig);
}

// Files classified side by side end in the order, with the names, that classifying them one after
// the other gave: alike names, silent files of a class, unknown instruments, a corrupted file, a
// second drop onto a classified list and each naming style.
TEST(TrackClassificationPass, EndsInTheOrderAndNamesOfOneByOneClassification) {
    ScriptedLocalServer server([](const auto &request, int) { return byFileName(request); });
    // Twelve files, of which corrupt_1.wav leaves, so the one-drop cases expect eleven tracks.
    const QStringList mixed{u"kick_b.wav"_s,    u"snare_x.wav"_s,      u"kick_a.wav"_s,       u"vox_silent_2.wav"_s,
                            u"kick_silent_1.wav"_s, u"kick_silent_2.wav"_s, u"theremin_b.wav"_s, u"Theremin_a.wav"_s,
                            u"vox_1.wav"_s,     u"corrupt_1.wav"_s,    u"snare_silent.wav"_s, u"kick_c.wav"_s};
    // In the one-drop cases the sounding kicks keep their drop order (b, a, c), while the silent
    // kicks and the unknown instruments end in the reverse of theirs: kick_silent_2 before
    // kick_silent_1, Theremin_a before theremin_b. Silent files have the type "others" but stand
    // after the sounding files of their instrument and share its numbering, as with "Kick 4".
    const struct {
        const char *title;
        QString style;
        std::vector<QStringList> drops;
        QStringList expected; // file=name/type, top to bottom
    } cases[] = {
        {"one drop, Title Casing",
         u"1"_s,
         {mixed},
         {u"kick_b.wav=Kick/drums"_s, u"kick_a.wav=Kick 2/drums"_s, u"kick_c.wav=Kick 3/drums"_s,
          u"kick_silent_2.wav=Kick 4/others"_s, u"kick_silent_1.wav=Kick 5/others"_s, u"snare_x.wav=Snare/drums"_s,
          u"snare_silent.wav=Snare 2/others"_s, u"vox_1.wav=Vox/vocals"_s, u"vox_silent_2.wav=Vox 2/others"_s,
          u"Theremin_a.wav=Theremin_a/others"_s, u"theremin_b.wav=Theremin_b/others"_s}},
        {"one drop, UPPERCASE",
         u"2"_s,
         {mixed},
         {u"kick_b.wav=KICK/drums"_s, u"kick_a.wav=KICK 2/drums"_s, u"kick_c.wav=KICK 3/drums"_s,
          u"kick_silent_2.wav=KICK 4/others"_s, u"kick_silent_1.wav=KICK 5/others"_s, u"snare_x.wav=SNARE/drums"_s,
          u"snare_silent.wav=SNARE 2/others"_s, u"vox_1.wav=VOX/vocals"_s, u"vox_silent_2.wav=VOX 2/others"_s,
          u"Theremin_a.wav=THEREMIN_A/others"_s, u"theremin_b.wav=THEREMIN_B/others"_s}},
        {"a second drop onto a classified list",
         u"3"_s,
         {{u"kick_1.wav"_s, u"snare_1.wav"_s, u"kick_silent.wav"_s},
          {u"kick_2.wav"_s, u"snare_silent_2.wav"_s, u"vox_1.wav"_s, u"kick_silent_b.wav"_s, u"snare_1b.wav"_s}},
         {u"kick_1.wav=Kick/drums"_s, u"kick_2.wav=Kick 2/drums"_s, u"kick_silent_b.wav=Kick 3/others"_s,
          u"kick_silent.wav=Kick 2/others"_s, u"snare_1.wav=Snare/drums"_s, u"snare_1b.wav=Snare 2/drums"_s,
          u"snare_silent_2.wav=Snare 3/others"_s, u"vox_1.wav=Vox/vocals"_s}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.title);
        // A new rig per case gives it empty lists and its own settings. The server can be shared,
        // because byFileName keeps no state between requests.
        ClassifyRig rig(server.baseUrl());
        rig.classes()->setInstrumentClasses(workingClasses());
        rig.instruments()->setRenamingStyle(entry.style);
        for (const QStringList &drop : entry.drops) {
            rig.files()->addFiles(rig.filesNamed(drop));
            // Runs to the end before the next drop is added, so the second drop meets a list that
            // is already classified.
            test::runTask(rig.engine->classifyInstrumentsNew());
        }
        QStringList listed;
        for (const auto &track : rig.instruments()->tracks) {
            listed << fileDisplayName(track->file) + u'=' + track->name + u'/' + track->type;
        }
        EXPECT_EQ(listed, entry.expected);
        expectSettled(rig);
    }
}

TEST(TrackClassificationPass, LateFilesAreTakenByAFollowUpPassWithTheirOwnRepetition) {
    ScriptedLocalServer server([](const auto &request, int) { return byFileName(request); });
    ClassifyRig rig(server.baseUrl());
    rig.classes()->setInstrumentClasses(workingClasses());
    // From here on adding files is enough to start a pass; this test never starts one itself.
    rig.wireOnFilesAdded();
    const QStringList first{u"kick_Summer Song.wav"_s, u"snare_Summer Song.wav"_s};
    const QStringList late{u"vox_Winter Tune.wav"_s, u"kick_Winter Tune.wav"_s};
    bool dropped = false;
    // The first rebuild comes while the first pass is running, so the late files are added in the
    // middle of it. The flag is set before addFiles because adding files may bring another
    // rebuild, which would otherwise add them again.
    rig.engine->rebuild = [&] {
        if (!dropped) {
            dropped = true;
            rig.files()->addFiles(rig.filesNamed(late));
        }
    };

    rig.files()->addFiles(rig.filesNamed(first));
    // Both conditions are needed: the engine may be idle before or between passes, and four tracks
    // can be listed while the second pass is still asking.
    ASSERT_TRUE(test::spinUntil([&] { return rig.instruments()->tracks.size() == 4 && !rig.engine->isProcessing(); }));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    // Worked out separately for each drop by the function the engine's value is compared with:
    // late files must not be measured together with the first ones.
    const std::string firstRepetition = haveNamingRepetition(first).toStdString();
    const std::string lateRepetition = haveNamingRepetition(late).toStdString();
    // If the two values were equal, the checks below would pass even when the follow-up pass sent
    // the first pass's repetition.
    ASSERT_NE(firstRepetition, lateRepetition);
    // The late files are asked after the first two, so the first two requests belong to the first
    // drop in whichever order they came.
    EXPECT_EQ(requests[0].query.at("repetition"), firstRepetition);
    EXPECT_EQ(requests[1].query.at("repetition"), firstRepetition);
    // A pass's files are asked side by side, so the server may hear them in either order.
    const std::set<std::string> lateAsked{requests[2].query.at("filename"), requests[3].query.at("filename")};
    EXPECT_EQ(lateAsked, (std::set<std::string>{rig.pathOf(late[0]).toStdString(), rig.pathOf(late[1]).toStdString()}));
    EXPECT_EQ(requests[2].query.at("repetition"), lateRepetition);
    EXPECT_EQ(requests[3].query.at("repetition"), lateRepetition);
    expectSettled(rig);
}

TEST(TrackClassificationPass, APassWhoseListHasGoneTakesNoFilesAddedAfterIt) {
    ScriptedLocalServer server([](const auto &request, int) { return byFileName(request); });
    ClassifyRig rig(server.baseUrl());
    rig.classes()->setInstrumentClasses(workingClasses());
    const QStringList first{u"kick_Summer Song.wav"_s, u"snare_Summer Song.wav"_s};
    const QStringList next{u"vox_Winter Tune.wav"_s, u"bass_Winter Tune.wav"_s};
    // The first session is queued while its pass runs: its list goes and the next session's
    // files come, whose own list will classify them.
    bool queued = false;
    // Plays the change of session from within the running pass: the engine is closed, both lists
    // are emptied, and only then do the new files come. The flag goes up first, since clearing or
    // adding may call rebuild again.
    rig.engine->rebuild = [&] {
        if (!queued) {
            queued = true;
            rig.engine->close();
            rig.files()->clearFiles();
            rig.instruments()->clearInstruments();
            rig.files()->addFiles(rig.filesNamed(next));
        }
    };
    rig.files()->addFiles(rig.filesNamed(first));
    startDetached(rig.engine->loadAll());
    // Waiting for an idle engine alone could end before the pass had done anything, so the flag
    // has to be up as well.
    ASSERT_TRUE(test::spinUntil([&] { return queued && !rig.engine->isProcessing(); }));
    // The new files are in the file list by now, but the closed engine must not have made tracks
    // for them.
    EXPECT_TRUE(rig.instruments()->tracks.empty()) << rig.trackNames().join(u", "_s).toStdString();

    // A second engine on the same context shares the file and track lists with the first, so it
    // finds the two waiting files without anyone adding them again.
    const auto nextList = TrackClassification::create(importNeeds(rig.context));
    startDetached(nextList->loadAll());
    ASSERT_TRUE(test::spinUntil([&] { return rig.instruments()->tracks.size() == 2 && !nextList->isProcessing(); }));
    // Gives events that are still queued, such as leftovers of the closed engine, a chance to run
    // before the tracks are counted; a second set of tracks would show up here.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.filePaths().size(), 2);
    QStringList tracked;
    for (const auto &track : rig.instruments()->tracks) {
        tracked << fileDisplayName(track->file);
    }
    // Sorting makes the check independent of where the pass puts the tracks: "bass..." comes
    // before "vox...", hence next[1] first.
    tracked.sort();
    EXPECT_EQ(tracked, (QStringList{next[1], next[0]}));
}

TEST(TrackClassificationPass, NamingStyleRenameSettingAndColourRules) {
    ScriptedLocalServer server([](const auto &request, int) { return byFileName(request); });
    struct Case {
        const char *title;
        QString file;
        // "1" takes the answered name and "2" keeps the file's own: "kick_in.wav" becomes "Kick"
        // under the first and, in upper case, "KICK_IN" under the second.
        QString renameSetting = u"1"_s;
        QString style = u"3"_s;
        RunningDaw daw = RunningDaw::proTools;
        QString colorCode = u"Color palette"_s;
        QString name;
        QString type;
        quint32 color;
    };
    // The two rows set to "None" differ only in the DAW: black for Pro Tools, the class colour for
    // Logic. "Theremin_2.WAV" loses its upper-case extension for the track name, although the
    // custom-type match removes extensions case-sensitively. The silent kick keeps its name, but
    // its type and colour are those of "others".
    const std::vector<Case> cases{
        {"keep filename, UPPERCASE", u"kick_in.wav"_s, u"2"_s, u"2"_s, RunningDaw::proTools, u"Color palette"_s,
         u"KICK_IN"_s, u"drums"_s, kDrumsLater},
        {"the last class of the name gives the colour", u"kick_in.wav"_s, u"1"_s, u"1"_s, RunningDaw::proTools,
         u"Color palette"_s, u"Kick"_s, u"drums"_s, kDrumsLater},
        {"Default colours every track", u"vox_1.wav"_s, u"1"_s, u"3"_s, RunningDaw::proTools, u"Default"_s, u"Vox"_s,
         u"vocals"_s, kOthers},
        {"None blacks every track", u"vox_1.wav"_s, u"1"_s, u"3"_s, RunningDaw::proTools, u"None"_s, u"Vox"_s,
         u"vocals"_s, 0xFF000000},
        {"Logic keeps the class colours", u"vox_1.wav"_s, u"1"_s, u"3"_s, RunningDaw::logic, u"None"_s, u"Vox"_s,
         u"vocals"_s, kVocals},
        {"an unknown instrument is others, named after the file without its extension", u"Theremin_2.WAV"_s,
         u"1"_s, u"4"_s, RunningDaw::proTools, u"Color palette"_s, u"theremin_2"_s, u"others"_s, kOthers},
        {"a silent file is others whatever its class", u"kick_silent.wav"_s, u"1"_s, u"3"_s, RunningDaw::proTools,
         u"Color palette"_s, u"Kick"_s, u"others"_s, kOthers},
    };
    for (const Case &entry : cases) {
        SCOPED_TRACE(entry.title);
        ClassifyRig rig(server.baseUrl());
        rig.classes()->setInstrumentClasses(workingClasses());
        rig.instruments()->setTrackRenameSettings(entry.renameSetting);
        rig.instruments()->setRenamingStyle(entry.style);
        rig.instruments()->setColorCodeSetting(entry.colorCode);
        // Written straight into the shared state, and before the pass starts, because the DAW
        // decides whether the colour setting counts.
        rig.container.read(utilityStatesProvider)->daw = entry.daw;
        rig.files()->addFiles(rig.filesNamed({entry.file}));

        test::runTask(rig.engine->classifyInstrumentsNew());

        // Stops the test here if there is no track, since front() on an empty list is undefined.
        ASSERT_EQ(rig.instruments()->tracks.size(), 1u);
        const auto &track = rig.instruments()->tracks.front();
        EXPECT_EQ(track->name, entry.name);
        EXPECT_EQ(track->type, entry.type);
        EXPECT_EQ(track->color, entry.color);
        expectSettled(rig);
    }
}

// The suggested name comes lower-cased through the type swap; each style still reaches the words.
TEST(TrackClassificationPass, EachNamingStyleReachesTheWordsAfterATrackNumber) {
    ScriptedLocalServer server([](const auto &, int) -> ScriptedLocalServer::Answer {
        return {200, classifiedAnswer("01 Kick In", "kick")};
    });
    // The swap turns "01 Kick In" into "01 kick in", and the style then works on that. Style 3
    // capitalises the first word after the number, giving "01 Kick in"; a rule that looked only at
    // the first character would meet the digit and leave all in lower case.
    const struct {
        QString style;
        QString name;
    } cases[] = {
        {u"1"_s, u"01 Kick In"_s},
        {u"2"_s, u"01 KICK IN"_s},
        {u"3"_s, u"01 Kick in"_s},
        {u"4"_s, u"01 kick in"_s},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.style.toStdString());
        ClassifyRig rig(server.baseUrl());
        rig.classes()->setInstrumentClasses(workingClasses());
        rig.instruments()->setRenamingStyle(entry.style);
        rig.files()->addFiles(rig.filesNamed({u"01 Kick In.wav"_s}));

        test::runTask(rig.engine->classifyInstrumentsNew());

        EXPECT_EQ(rig.trackNames(), QStringList{entry.name});
    }
}

TEST(TrackClassificationPass, ACustomTypeIsAskedForByItsNameAndAFailedRefreshGivesAnOthersTrack) {
    ScriptedLocalServer server([](const ScriptedLocalServer::Request &request, int) -> ScriptedLocalServer::Answer {
        // Any other path gets a 404, so a file sent to /instrument by mistake would end as a
        // failed one instead of passing.
        if (request.path != "/instrument_refresh") {
            return {404, "{}"};
        }
        if (request.query.at("filename").find("broken") != std::string::npos) {
            return {500, "{}"};
        }
        // The answer names no instrument or category, so the class, the type and the colour
        // checked below have to come from the custom type that matched the file name.
        return {200, R"({"name": "Lead Vox", "info": {"sample_rate": 44100}})"};
    });
    ClassifyRig rig(server.baseUrl());
    rig.classes()->setInstrumentClasses(workingClasses());
    rig.files()->addFiles(rig.filesNamed({u"vox_Lead+Vox take 1.wav"_s, u"broken Lead+Vox.wav"_s}));
    test::LogCapture log;

    test::runTask(rig.engine->classifyInstrumentsNew());

    auto requests = server.requests();
    // Two files, two requests: the failed refresh isn't asked again, unlike a failed /instrument
    // request, which gets three attempts.
    ASSERT_EQ(requests.size(), 2u);
    // Asked side by side: the server may hear either first.
    if (requests[0].query.at("filename").find("broken") != std::string::npos) {
        std::swap(requests[0], requests[1]);
    }
    EXPECT_EQ(requests[0].path, "/instrument_refresh");
    // The server is asked with the type's display name, while the track stores its id,
    // "custom_lead_vox".
    EXPECT_EQ(requests[0].query.at("instrument_name"), "Lead+Vox");
    EXPECT_EQ(requests[0].query.at("filename"), rig.pathOf(u"vox_Lead+Vox take 1.wav"_s).toStdString());
    const auto custom = rig.trackOf(u"vox_Lead+Vox take 1.wav"_s);
    EXPECT_EQ(custom->instrumentType, u"custom_lead_vox"_s);
    EXPECT_EQ(custom->type, u"vocals"_s);
    EXPECT_EQ(custom->color, kVocals);
    EXPECT_EQ(custom->name, u"Lead Vox"_s);
    EXPECT_EQ(custom->info.sampleRate().value().value, 44100);
    const auto broken = rig.trackOf(u"broken Lead+Vox.wav"_s);
    EXPECT_EQ(broken->type, u"others"_s);
    EXPECT_EQ(broken->color, kOthers);
    EXPECT_TRUE(log.contains(u"Localserver refresh failed for broken Lead+Vox.wav"_s));
    expectSettled(rig);
}

TEST(TrackClassificationPass, APassThatFailsPassesItsErrorOnAndLeavesNothingPendingOrHeld) {
    // A run without the DAW services can't classify at all.
    auto preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer container(preferences);
    AppContext context(container);
    test::StandInServices standIns;
    const auto engine = TrackClassification::create(importNeeds(test::wireImportNeeds(context, standIns)));
    container.read(fileProvider)->addFiles({ExtendedFile{u"kick.wav"_s, u"/tmp/none/kick.wav"_s}});

    // The error has to reach the caller; the checks after it show that the pass still cleaned up
    // on its way out.
    EXPECT_ANY_THROW(test::runTask(engine->classifyInstrumentsNew()));

    EXPECT_FALSE(engine->isProcessing());
    EXPECT_FALSE(container.read(importStateFlowProvider)->isClassifying);
    EXPECT_FALSE(container.read(importStateFlowProvider)->isConvertingToMono);
    const auto &tracks = container.read(instrumentNotifierProvider)->tracks;
    // The file isn't lost with the error. Its placeholder becomes a finished "others" track named
    // after the file: "kick.wav" gives "Kick".
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks.front()->type, u"others"_s);
    EXPECT_EQ(tracks.front()->name, u"Kick"_s);
    EXPECT_TRUE(tracks.front()->processed);
}

// --- The real local server and analytics stand-in ---

TEST(TrackClassificationPass, ClassifiesRealFilesOnTheRealLocalServerAndReportsThePass) {
    test::LocalServerChild localServer;
    test::ServicesSim services;
    PostHogClient analytics({services.url(), u"phc_test"_s}, systemClock());
    ClassifyRig rig(localServer.address());
    rig.useAnalytics(analytics);
    rig.classes()->addTemplateInstruments();
    // 4800 frames are a tenth of a second at the 48000 Hz expected below. The second file has the
    // same length but holds only zeros, so the server has to report it as silent.
    test::writeWav16(rig.pathOf(u"kick.wav"_s), 1, test::monoFrames(4800, test::tone));
    test::writeWav16(rig.pathOf(u"silence.wav"_s), 1, std::vector<std::int16_t>(4800, 0));
    rig.files()->addFiles(rig.filesNamed({u"kick.wav"_s, u"silence.wav"_s}));
    test::LogCapture log;

    test::runTask(rig.engine->classifyInstrumentsNew());

    ASSERT_EQ(rig.instruments()->tracks.size(), 2u);
    // The classes come from the templates, so the expected class is looked up instead of written
    // down: the first one with a type whose id is "kick" in any case. The isEmpty check keeps a
    // later class from replacing it.
    QString drumsClass;
    for (const InstrumentClass &instrumentClass : rig.classes()->instruments) {
        for (const InstrumentType &type : instrumentClass.types) {
            if (drumsClass.isEmpty() && type.id.compare(u"kick"_s, Qt::CaseInsensitive) == 0) {
                drumsClass = instrumentClass.getName().toLower();
            }
        }
    }
    const auto kick = rig.trackOf(u"kick.wav"_s);
    ASSERT_FALSE(drumsClass.isEmpty());
    EXPECT_EQ(kick->type, drumsClass);
    EXPECT_EQ(kick->instrumentType, u"kick"_s);
    EXPECT_EQ(kick->info.sampleRate().value().value, 48000);
    const auto silence = rig.trackOf(u"silence.wav"_s);
    EXPECT_EQ(silence->type, u"others"_s);
    EXPECT_TRUE(silence->info.isSilence());
    expectSettled(rig);
    EXPECT_TRUE(log.contains(u"*** All instruments have been processed ***"_s));
    EXPECT_TRUE(log.contains(u"Posthog event sent------"_s));

    // The serial can't be read here: the event goes out with an empty one.
    nlohmann::ordered_json event;
    ASSERT_TRUE(test::spinUntil([&] {
        for (const auto &entry : services.events()) {
            if (entry.value("event", "") == "import_drag") {
                event = entry;
            }
        }
        return !event.is_null();
    }));
    const auto &properties = event["properties"];
    EXPECT_EQ(properties["serial"], "");
    // The silent file counts as a track in the report too.
    EXPECT_EQ(properties["tracks"].size(), 2u);
    // The test sets none of these options itself, so the report has to show the values they start
    // with.
    EXPECT_EQ(properties["stereo2mono"], false);
    EXPECT_EQ(properties["strip_silence"], true);
    EXPECT_EQ(properties["routing"], false);
    EXPECT_EQ(properties["move_tracks"], false);
    EXPECT_EQ(properties["daw"], "");
}

} // namespace
} // namespace kavrin

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(TrackClassificationPass, SwapsInTheMonoFileOfTheRealConverterWithoutAPassForIt) {
    test::LocalServerChild localServer;
    QTemporaryDir monoOut;
    // Runs the real converter and records the files offered to it; its mono files go into the
    // temporary folder, which the path check below relies on.
    test::RecordingConverterRunner kv(monoOut.path());
    test::ClassifyRig rig(localServer.address(), test::FakeClock::Mode::immediate,
                          test::ClassifyRig::Converter{kv, test::appPathBesideConverter()});
    rig.classes()->addTemplateInstruments();
    rig.instruments()->setStereoMonoActive(true);
    // The engine now reacts to added files by itself. That matters here, because putting the mono
    // file into the file list could otherwise set off a second pass for it.
    rig.wireOnFilesAdded();
    // Both channels carry the same tone, so this file is stereo in name only. In the next one the
    // second channel runs 13 frames ahead, which makes the channels differ and the file real
    // stereo.
    test::writeWav16(rig.pathOf(u"kick.wav"_s), 2, test::stereoFrames(4800, test::tone, test::tone));
    test::writeWav16(rig.pathOf(u"pad.wav"_s), 2,
                     test::stereoFrames(4800, test::tone, [](int frame) { return test::tone(frame + 13); }));

    rig.files()->addFiles(rig.filesNamed({u"kick.wav"_s, u"pad.wav"_s}));
    // Waits for the mono step as well as the pass, because the checks below look at the swapped
    // file.
    ASSERT_TRUE(test::spinUntil([&] { return !rig.engine->isProcessing() && !rig.flow()->isConvertingToMono; }));

    ASSERT_EQ(rig.instruments()->tracks.size(), 2u);
    const auto kick = rig.trackOf(u"kick.wav"_s);
    EXPECT_EQ(kick->getF2m(), u"Fake Stereo"_s);
    // The track keeps the path of the file that was dropped, while its file now points at the mono
    // copy.
    EXPECT_EQ(kick->originalFilePath, rig.pathOf(u"kick.wav"_s));
    const QString mono = fileDisplayPath(kick->file);
    EXPECT_TRUE(mono.startsWith(monoOut.path()));
    EXPECT_EQ(rig.trackOf(u"pad.wav"_s)->getF2m(), u"none"_s);
    // The mono file takes the original's place in the import but stands at the end of the list,
    // after pad.wav.
    EXPECT_EQ(rig.filePaths(), (QStringList{rig.pathOf(u"pad.wav"_s), mono}));
    // Only the two dropped files were offered. The mono file, though now in the file list, didn't
    // go through the converter again.
    EXPECT_EQ(kv.offered, (QStringList{rig.pathOf(u"kick.wav"_s), rig.pathOf(u"pad.wav"_s)}));
    expectSettled(rig);
}

} // namespace
} // namespace kavrin
