#include "engines/daw/logic/logic_import_engine.h"

#include "base/async/errors.h"
#include "models/import/instrument.h"
#include "engines/repositories/local_server_repository.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "local_server_child.h"
#include "logic_fixtures.h"
#include "log_capture.h"
#include "run_task.h"
#include "standin_processes.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/stop_flag.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Tracks = std::vector<std::shared_ptr<Instrument>>;

// The job the import hands over for `tracks`, under classes named `classNames`, with the settings
// of `container`'s track store.
ImportJob jobOf(const QStringList &classNames, const Tracks &tracks, ProviderContainer &container) {
    // The settings are copied out of the store here, field by field, so a setting that is not
    // copied below keeps its `ImportOptions` default in the job, whatever the store says.
    const auto store = container.read(instrumentNotifierProvider);
    ImportJob job;
    job.tracks = importJobTracks(tracks);
    for (const QString &name : classNames) {
        // The class name serves as its id as well. Tracks find their class through their type
        // regardless of case: "DRUMS" and "drums" both end up under a class given as "Drums".
        job.classes.push_back(InstrumentClass({.id = name, .name = name}));
    }
    job.options.stripSilence = store->isStripSilenceActive;
    job.options.importSettingLogic = store->importSettingsLogic;
    job.options.clipRenameSettingLogic = store->clipRenameSettingsLogic;
    job.options.colourStyleLogic = store->colorCodeSettingsLogic;
    job.options.stripThresholdLogic = store->stripTresholdLogic;
    job.options.stripMinimumLogic = store->minimunTime;
    job.options.stripPreAttackLogic = store->preAttack;
    job.options.stripPostReleaseLogic = store->postRelease;
    return job;
}

// The engine's import of that job, stopped by `container`'s flag; the names it reports go back
// into `tracks`.
void importInto(LogicImportEngine &engine, const QStringList &classNames, const Tracks &tracks,
                ProviderContainer &container) {
    // Must stay a named local: it has to live until `runTask` returns, because it links the flag
    // to the token the engine watches during the import.
    const StopFromFlag stop(container.read(importStopRequestedProvider));
    // The engine works on the job's values, so the tracks change only here, once the task has
    // finished. When it throws, `applyImportRenames` is not reached and the tracks keep their
    // names.
    applyImportRenames(test::runTask(engine.addTrackInBatchLogic(jobOf(classNames, tracks, container), stop.token())),
                       tracks);
}

// The expected texts are compared whole, line breaks included, so rewording a message in the
// engine means changing it here too.
const QString notRunning = u"Logic Pro isn't running.\n\nOpen Logic Pro with a project, then try the import again."_s;
const QString blocked = u"macOS is blocking Zelta from controlling Logic Pro.\n\nOpen System Settings → Privacy & "
                        "Security → Automation → Zelta and turn ON \"Logic Pro\" and \"System Events\". Then quit "
                        "and reopen Zelta."_s;
const QString accessibility = u"Zelta needs Accessibility permission.\n\nOpen System Settings → Privacy & Security → "
                              "Accessibility, turn ON Zelta, then reopen it."_s;
// Only the start of a message: the tests append the error text of `osascript` with its surrounding
// whitespace trimmed.
const QString details = u"Zelta couldn't control Logic Pro.\n\nCheck Accessibility and Automation permissions for "
                        "Zelta in System Settings, make sure Logic Pro is set to English, then try again.\n\n"
                        "Details: "_s;
const QString timedOut = u"Logic Pro didn't respond in time.\n\nMake sure it's open and not waiting on a dialog (and "
                         "that you allowed the macOS automation prompt), then try again."_s;

// The script text is the second argument, and its first line is a marker comment that tells the
// scripts apart. `value(1)` gives an empty string when there are fewer arguments, so an odd call
// shows up as a mismatch and not as a failed index.
QString scriptName(const ProcessRequest &request) { return request.args.value(1).section(u'\n', 0, 0); }

// The local server's client, raising the stop flag once a number of imports went through (as the
// Stop button would while Logic works).
class StoppingLocalServer final : public LocalServerApi {
public:
    // Takes over `inner` but only refers to `providers`, which therefore has to outlive this
    // client. `stopAfter` counts calls to `postOrdered` and should be at least 1, since the
    // countdown looks for the step from 1 to 0.
    StoppingLocalServer(std::unique_ptr<LocalServerApi> inner, ProviderContainer &providers, int stopAfter)
        : inner_(std::move(inner)), providers_(providers), stopAfter_(stopAfter) {}

    // Passed on uncounted, like `post` below; only `postOrdered`, which carries the imports, moves
    // the countdown.
    QCoro::Task<HttpResponse> get(const QString &path) override { return inner_->get(path); }
    QCoro::Task<HttpResponse> post(const QString &path, std::optional<nlohmann::json> data,
                                   QueryParameters query) override {
        return inner_->post(path, std::move(data), std::move(query));
    }
    QCoro::Task<HttpResponse> postOrdered(const QString &path, nlohmann::ordered_json data,
                                          QueryParameters query) override {
        // Waiting for the answer first means the flag goes up after a request has completed, never
        // while it is under way. If the request throws, the countdown stays where it was.
        auto response = co_await inner_->postOrdered(path, std::move(data), std::move(query));
        // Equals zero once: with `stopAfter` 1 the first answer raises the flag, with 2 the second
        // does, and later answers take the count below zero without raising it again.
        if (--stopAfter_ == 0) {
            providers_.read(importStopRequestedProvider)->setValue(true);
        }
        co_return response;
    }

private:
    std::unique_ptr<LocalServerApi> inner_;
    ProviderContainer &providers_;
    int stopAfter_;
};

// Logic Pro runs and its window steps succeed; `probeAnswer` is what the probe hears from osascript.
// The files lie in three folders.
struct ImportFixture {
    // The default answer names a running Logic and exits with 0, which lets an import proceed. A
    // test that needs a failing probe passes its own exit code, output and error text.
    explicit ImportFixture(ProcessResult probeAnswer = {0, u"Logic Pro\n"_s, {}}) {
        processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result = {0, u"4242\n"_s, {}};
        // The probe gets a rule of its own, picked by its marker, because its output decides
        // whether the import goes on. The bare `osascript` rule after it covers the window
        // scripts, and the `open` rule covers the settings link pressed in the dialog.
        processes.onContaining(u"osascript"_s, u"kavrin:probeLogicAutomation"_s).result = probeAnswer;
        processes.on(u"osascript"_s);
        processes.on(u"open"_s);
        // Opening a file for writing does not create its folder, so the folders have to exist
        // before `track` makes files in them.
        for (const char *folder : {"drums", "more", "bass"}) {
            QDir(dir.path()).mkpath(QString::fromLatin1(folder));
        }
    }

    // Builds a new engine with an empty process name cache on each call, so nothing learnt by one
    // engine reaches the next. The callbacks capture the fixture, which must outlive the engine.
    // With `stopAfterImports` at 0 the import is never stopped from here.
    std::shared_ptr<LogicImportEngine> engine(int stopAfterImports = 0) {
        LogicServices services{.clock = clock,
                               .processes = processes,
                               .processName = std::make_shared<LogicProcessNameCache>(),
                               .makeLocalServer = [this, stopAfterImports](
                                                      HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                                   // Noted before the client is made, so a test can check
                                   // afterwards which time limits the engine asked for.
                                   boundsAsked.push_back(bounds);
                                   auto client = std::make_unique<LocalServerRepository>(server.address(), clock,
                                                                                         bounds);
                                   // Zero hands out the plain client; any other number wraps it so
                                   // that the stop flag goes up after that many imports.
                                   if (stopAfterImports == 0) {
                                       return client;
                                   }
                                   return std::make_unique<StoppingLocalServer>(std::move(client), container,
                                                                                stopAfterImports);
                               }};
        // Stands in for the dialog: it notes the message and at once runs the settings action, as
        // if the user had pressed the button. Awaiting the action makes its `open` call part of
        // the recorded calls by the time the import fails.
        return LogicImportEngine::create(std::move(services),
                                         [this](QString message, std::function<QCoro::Task<>()> openSettings)
                                             -> QCoro::Task<> {
                                             dialogs << message;
                                             co_await openSettings();
                                         });
    }

    // A track of `type` whose file (made now) is `folder`/`file`.
    std::shared_ptr<Instrument> track(const QString &name, const QString &type, const QString &folder,
                                      const QString &file, quint32 color = 0xFF000000,
                                      std::optional<QString> route = std::nullopt) {
        const QString path = QDir(dir.path()).filePath(folder + u'/' + file);
        // The file has to exist, as the server answers an import of an absent one with 404. An
        // empty file will do. The handle is scoped to the `if`, so it is closed before the track
        // is built.
        if (QFile made(path); !made.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot make " + path.toStdString());
        }
        auto made = Instrument::create({.color = color, .file = ExtendedFile::fromPath(path), .name = name,
                                        .oldName = file, .type = type});
        // The name and the text shown in the editor are separate fields. Both start out equal, so
        // a test can see whether a rename reached both.
        made->nameText = name;
        // Without a route the track has no output at all, and its group is posted with an empty
        // `routing_destination`.
        if (route) {
            made->outputRoute = RouteOutput{*route, u"bus"_s};
        }
        return made;
    }

    QString path(const QString &relative) const { return QDir(dir.path()).filePath(relative); }

    // Endpoints in the order the server recorded them. A request the server refuses is not in the
    // list.
    QStringList endpoints() const {
        QStringList list;
        for (const auto &entry : server.recordedDaw()) {
            list << QString::fromStdString(entry.at("endpoint").get<std::string>());
        }
        return list;
    }

    // The bodies of the import requests alone, in order; the closing requests are skipped.
    std::vector<nlohmann::json> imports() const {
        std::vector<nlohmann::json> bodies;
        for (const auto &entry : server.recordedDaw()) {
            if (entry.at("endpoint") == "/import_audio_logic") {
                bodies.push_back(entry.at("body"));
            }
        }
        return bodies;
    }

    QTemporaryDir dir;
    // Recording is switched on because the tests judge an import by what this server noted.
    test::LocalServerChild server{test::LocalServerChild::Recording::on};
    // Moves only when a test advances it, so no time limit can end a run early, however slow the
    // machine is.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    // Settings live in memory and start from their defaults in each fixture, so one test's
    // settings do not reach another.
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    std::vector<HttpBounds> boundsAsked;
    QStringList dialogs;
};

// The order of keys does not matter here, as plain `nlohmann::json` compares objects regardless of
// it. The order is checked separately on the ordered recording.
nlohmann::json trackPath(const QString &path, const char *name, const char *fileName) {
    return {{"path", path.toStdString()}, {"name", name}, {"file_name", fileName}};
}

// Groups follow the order of the classes, and within a class the order in which its folders first
// appear: seven tracks, one of them silent, make four requests. Strip silence is not set here, yet
// its request is expected, because the store has it on by default.
TEST(LogicImportEngine, PostsOneImportPerClassRouteAndFolderThenTidiesUp) {
    ImportFixture f;
    auto store = f.container.read(instrumentNotifierProvider);
    store->setImportSettingsLogic(u"2"_s);
    store->setColorCodeSettingLogic(u"Auto (24)"_s);
    store->setClipRenameSettingsLogic(u"2"_s);
    // The fraction is cut off towards zero, not rounded: -80.7 must arrive as "-80", where
    // rounding or flooring would give "-81".
    store->setStripTresholdLogic(-80.7);
    // Raised only to show at the end that the import leaves it alone.
    f.container.read(importStateFlowProvider)->setClassifying(true);

    // The list mixes what the grouping has to sort out: one class spelt in three cases, its tracks
    // split over two folders with another class in between, a repeated name next to a numbered one
    // that is already taken, and one track with an output route.
    const Tracks tracks{
        f.track(u"Kick"_s, u"drums"_s, u"drums"_s, u"k1.wav"_s),
        f.track(u"Bass"_s, u"bass"_s, u"bass"_s, u"b.wav"_s, 0xFF102E52, u" Active. Bus 3"_s),
        f.track(u"Kick"_s, u"Drums"_s, u"more"_s, u"k2.wav"_s),
        f.track(u"Kick"_s, u"DRUMS"_s, u"drums"_s, u"k3.wav"_s),
        f.track(u"Kick 1"_s, u"drums"_s, u"drums"_s, u"k4.wav"_s, 0xFF102E52),
        f.track(u"Room"_s, u"drums"_s, u"drums"_s, u"room.wav"_s),
        f.track(u"Clap"_s, u"others"_s, u"more"_s, u"clap.wav"_s),
    };
    // The value is the string "True", not a boolean. It keeps Room out of the request, though Room
    // still counts among the tracks when names are made unique.
    tracks[5]->info = Json{{"is_silence", "True"}};

    importInto(*f.engine(), {u"Drums"_s, u"Bass"_s, u"others"_s}, tracks, f.container);

    // Every repeated name numbered past the taken ones; the editor shows the new name too.
    QStringList names;
    for (const auto &track : tracks) {
        names << track->name + u'|' + track->nameText;
    }
    // Numbering runs through the whole list before any grouping. "Kick 1" is taken, so the three
    // plain Kicks become 2, 3 and 4 in list order, and the one in the other folder gets 3.
    EXPECT_EQ(names, (QStringList{u"Kick 2|Kick 2"_s, u"Bass|Bass"_s, u"Kick 3|Kick 3"_s, u"Kick 4|Kick 4"_s,
                                  u"Kick 1|Kick 1"_s, u"Room|Room"_s, u"Clap|Clap"_s}));

    // The colour belongs to the request, not to the track. In the first group k1 and k3 are black
    // and k4 is 0xFF102E52, so the last one gives "63"; k2 alone in its folder is black and gives
    // "2". The route " Active. Bus 3" is sent as "Bus 3".
    const std::vector<nlohmann::json> expected{
        // Drums from the first folder (the silent room left out), coloured as the last track: "63".
        {{"track_paths", {trackPath(f.path(u"drums/k1.wav"_s), "Kick 2", "k1.wav"),
                          trackPath(f.path(u"drums/k3.wav"_s), "Kick 4", "k3.wav"),
                          trackPath(f.path(u"drums/k4.wav"_s), "Kick 1", "k4.wav")}},
         {"color", "63"}, {"routing_destination", ""}, {"audio_operation", "change"}, {"color_option", "Auto (24)"}},
        {{"track_paths", {trackPath(f.path(u"more/k2.wav"_s), "Kick 3", "k2.wav")}},
         {"color", "2"}, {"routing_destination", ""}, {"audio_operation", "change"}, {"color_option", "Auto (24)"}},
        {{"track_paths", {trackPath(f.path(u"bass/b.wav"_s), "Bass", "b.wav")}},
         {"color", "63"}, {"routing_destination", "Bus 3"}, {"audio_operation", "change"}, {"color_option", "Auto (24)"}},
        {{"track_paths", {trackPath(f.path(u"more/clap.wav"_s), "Clap", "clap.wav")}},
         {"color", "2"}, {"routing_destination", ""}, {"audio_operation", "change"}, {"color_option", "Auto (24)"}},
    };
    EXPECT_EQ(f.imports(), expected);
    // The closing requests come after all imports and in a fixed order: tidying up, then renaming
    // clips, then stripping silence.
    EXPECT_EQ(f.endpoints(), (QStringList{u"/import_audio_logic"_s, u"/import_audio_logic"_s,
                                          u"/import_audio_logic"_s, u"/import_audio_logic"_s,
                                          u"/close_color_palette_and_delete_first_track"_s,
                                          u"/rename_clips_logic"_s, u"/strip_silence_on_each_tracks_logic"_s}));
    // The receiver reads the keys in order.
    const auto first = f.server.recordedDawInOrder().front().at("body");
    // Read from the ordered recording, because plain `nlohmann::json` sorts its keys and would
    // hide the order in which they were sent.
    std::vector<std::string> keys;
    for (const auto &[key, value] : first.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"track_paths", "color", "routing_destination", "audio_operation",
                                              "color_option"}));
    std::vector<std::string> trackKeys;
    for (const auto &[key, value] : first.at("track_paths").front().items()) {
        trackKeys.push_back(key);
    }
    EXPECT_EQ(trackKeys, (std::vector<std::string>{"path", "name", "file_name"}));
    // The strip request is the last one, and its values travel as strings in the query. Only the
    // threshold was set above; 1.5, 0.25 and 0.5 are the store's defaults.
    EXPECT_EQ(f.server.recordedDaw().back().at("query"),
              (nlohmann::json{{"threshold_param", "-80"}, {"minimum_param", "1.5"}, {"pre_param", "0.25"},
                              {"post_param", "0.5"}}));

    // Logic's windows were readied first, in this order; nothing waited, nothing was bounded.
    QStringList scripts;
    // `pgrep` calls are recorded among these too and are left out, so the list holds the scripts
    // alone.
    for (const auto &call : f.processes.calls()) {
        if (call.program == u"osascript"_s) {
            scripts << scriptName(call);
        }
    }
    EXPECT_EQ(scripts, (QStringList{u"-- kavrin:probeLogicAutomation"_s, u"-- kavrin: reopen logic"_s,
                                    u"-- kavrin: create new track dialog"_s, u"-- kavrin: close mixer logic"_s}));
    for (const auto &bounds : f.boundsAsked) {
        EXPECT_FALSE(bounds.connect || bounds.receive);
    }
    // The engine leaves the stores be: the import driver resets the flow before it.
    EXPECT_TRUE(f.container.read(importStateFlowProvider)->isClassifying);
    EXPECT_TRUE(f.dialogs.isEmpty());
}

// After the groups: the tidy-up always, renaming and stripping only as set and when not stopped.
TEST(LogicImportEngine, TheClosingRequestsFollowTheSettingsAndTheStopFlag) {
    // Each row gives the settings, the moment of the stop and the requests that must follow. Strip
    // silence is set in each row because its default is on, and `stopAfterImports` 0 means no stop
    // during the run.
    const struct {
        const char *name;
        QString clipRename;
        bool stripSilence;
        bool stopBeforeFirstClass;
        int stopAfterImports;
        QStringList endpoints;
    } cases[] = {
        {"neither setting", u"1"_s, false, false, 0,
         {u"/import_audio_logic"_s, u"/import_audio_logic"_s, u"/close_color_palette_and_delete_first_track"_s}},
        {"strip only", u"1"_s, true, false, 0,
         {u"/import_audio_logic"_s, u"/import_audio_logic"_s, u"/close_color_palette_and_delete_first_track"_s,
          u"/strip_silence_on_each_tracks_logic"_s}},
        {"stopped before the first class", u"2"_s, true, true, 0, {u"/close_color_palette_and_delete_first_track"_s}},
        // The first folder's request runs to its end; the second folder of the class is not started.
        {"stopped during the first class", u"2"_s, true, false, 1,
         {u"/import_audio_logic"_s, u"/close_color_palette_and_delete_first_track"_s}},
    };
    // A new fixture for each row gives an empty recording and a lowered stop flag.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportFixture f;
        auto store = f.container.read(instrumentNotifierProvider);
        store->setClipRenameSettingsLogic(c.clipRename);
        store->setStripSilenceActive(c.stripSilence);
        f.container.read(importStopRequestedProvider)->setValue(c.stopBeforeFirstClass);
        // One class in two folders makes two import requests, which leaves a point between them
        // where a stop can take effect.
        const Tracks tracks{f.track(u"Kick"_s, u"drums"_s, u"drums"_s, u"k.wav"_s),
                            f.track(u"Snare"_s, u"drums"_s, u"more"_s, u"s.wav"_s)};

        importInto(*f.engine(c.stopAfterImports), {u"drums"_s}, tracks, f.container);

        EXPECT_EQ(f.endpoints(), c.endpoints);
    }
}

TEST(LogicImportEngine, AFailingGroupStillTidiesUpAndItsErrorGoesUp) {
    ImportFixture f;
    f.container.read(instrumentNotifierProvider)->setClipRenameSettingsLogic(u"2"_s);
    const Tracks tracks{f.track(u"Kick"_s, u"drums"_s, u"drums"_s, u"k.wav"_s),
                        f.track(u"Snare"_s, u"drums"_s, u"more"_s, u"s.wav"_s),
                        f.track(u"Bass"_s, u"bass"_s, u"bass"_s, u"b.wav"_s)};
    // Removed after the track was made, so the track still points at the path and the failure
    // comes from the server, in the middle of the class.
    QFile::remove(f.path(u"more/s.wav"_s));

    try {
        importInto(*f.engine(), {u"drums"_s, u"bass"_s}, tracks, f.container);
        // Reached only when nothing was thrown. An exception of another type is not caught here
        // and fails the test by itself.
        FAIL() << "the import went through";
    } catch (const CompanionHttpError &error) {
        EXPECT_EQ(error.message(), u"Bad response: 404"_s);
    }
    // The server refused the second group without recording it; nothing after it was imported.
    EXPECT_EQ(f.endpoints(),
              (QStringList{u"/import_audio_logic"_s, u"/close_color_palette_and_delete_first_track"_s}));
}

TEST(LogicImportEngine, ALogicThatCantBeControlledFailsTheImportOnceTheDialogClosed) {
    // Exit code 1 with error -1743 is the answer macOS gives when the Automation permission is
    // refused, and it must lead to the matching message and settings pane.
    ImportFixture f({1, {}, u"execution error: Not authorized to send Apple events to System Events. (-1743)\n"_s});
    const Tracks tracks{f.track(u"Kick"_s, u"drums"_s, u"drums"_s, u"k.wav"_s),
                        f.track(u"Kick"_s, u"drums"_s, u"drums"_s, u"k2.wav"_s)};

    try {
        importInto(*f.engine(), {u"drums"_s}, tracks, f.container);
        FAIL() << "the import went through";
    } catch (const LogicNotControllableError &error) {
        EXPECT_EQ(error.message(), blocked);
    }
    EXPECT_EQ(f.dialogs, QStringList{blocked});
    // "Open Settings" (pressed by the stand-in dialog) opens the Automation pane.
    const auto &calls = f.processes.calls();
    // The last call is `open`, so nothing was run after the settings link.
    EXPECT_EQ(calls.back().program, u"open"_s);
    EXPECT_EQ(calls.back().args,
              QStringList{u"x-apple.systempreferences:com.apple.preference.security?Privacy_Automation"_s});
    // Nothing touched: no window step, no request, the names as they were.
    for (const auto &call : calls) {
        if (call.program == u"osascript"_s) {
            EXPECT_EQ(scriptName(call), u"-- kavrin:probeLogicAutomation"_s);
        }
    }
    EXPECT_TRUE(f.server.recordedDaw().empty());
    // The two tracks share a name and would have become "Kick 1" and "Kick 2" had the import gone
    // through.
    EXPECT_EQ(tracks[0]->name, u"Kick"_s);
    // Asked directly, the check answers false where the import throws. It comes last because it
    // runs the probe again and would add to the calls examined above.
    EXPECT_FALSE(test::runTask(f.engine()->ensureLogicAutomationReady()));
}

// Numbers are sent in their shortest plain form: -12.9 is cut to "-12", 2 has no decimal point,
// and 1e-3 is written "0.001" and not with an exponent.
TEST(LogicImportEngine, StripSilenceOfTheSelectedTracksCarriesTheLogicStripValues) {
    ImportFixture f;
    auto store = f.container.read(instrumentNotifierProvider);
    store->setStripTresholdLogic(-12.9);
    store->setMinimunTime(2);
    store->setPreAttack(0.125);
    store->setPostRelease(1e-3);

    // Takes the container itself and reads the strip values from its store, unlike the batch
    // import, which gets them in the job.
    test::runTask(f.engine()->stripSilenceSelectedTracksLogicPro(f.container));

    const auto recorded = f.server.recordedDaw();
    // Stops the test here if the count is off, because the lines below index the first entry.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].at("endpoint"), "/strip_silence_on_selected_tracks_logic");
    EXPECT_EQ(recorded[0].at("query"), (nlohmann::json{{"threshold_param", "-12"}, {"minimum_param", "2"},
                                                       {"pre_param", "0.125"}, {"post_param", "0.001"}}));
    EXPECT_FALSE(recorded[0].contains("body"));
    EXPECT_TRUE(f.processes.calls().empty()) << "Logic isn't asked anything";
}

// A name that occurs once is left alone; one that occurs more often is numbered from 1 at each
// occurrence, skipping names in the original list. For the Tom row: the first Tom becomes "Tom 1",
// the next would be "Tom 2" but that is taken, so it gets 3, then 4. "Tom 2" stays taken even
// though both of its holders are renamed, to "Tom 2 1" and "Tom 2 2".
TEST(LogicImportEngine, MakeInstrumentNamesUniqueNumbersEveryRepeatedNamePastTheTakenOnes) {
    const struct {
        QStringList before;
        QStringList after;
    } cases[] = {
        {{u"Kick"_s, u"Kick"_s, u"Kick"_s, u"Kick 1"_s}, {u"Kick 2"_s, u"Kick 3"_s, u"Kick 4"_s, u"Kick 1"_s}},
        {{u"Snare"_s, u"Bass"_s}, {u"Snare"_s, u"Bass"_s}},
        {{u"Tom"_s, u"Tom 2"_s, u"Tom"_s, u"Tom"_s, u"Tom 2"_s},
         {u"Tom 1"_s, u"Tom 2 1"_s, u"Tom 3"_s, u"Tom 4"_s, u"Tom 2 2"_s}},
        // Names differ by case: each occurs once.
        {{u"Kick"_s, u"kick"_s}, {u"Kick"_s, u"kick"_s}},
    };
    for (const auto &c : cases) {
        Tracks tracks;
        for (const QString &name : c.before) {
            tracks.push_back(Instrument::create({.name = name}));
        }
        std::vector<ImportJobTrack> values = importJobTracks(tracks);
        // The function is static, so no engine, process or server is needed. Its renames refer to
        // tracks by position, so they must be applied to the same list in the same order.
        applyImportRenames({.renames = LogicImportEngine::makeInstrumentNamesUnique(values)}, tracks);
        QStringList names;
        for (const auto &track : tracks) {
            names << track->name;
            // Both fields are compared because a rename has to reach the editor's text as well as
            // the name.
            EXPECT_EQ(track->nameText, track->name);
        }
        EXPECT_EQ(names, c.after) << c.before.join(u',').toStdString();
    }
}

// A job in, a report out: the engine reads no store and writes into none.
TEST(LogicImportEngine, TakesAJobAndReportsTheNamesItGave) {
    // Just what varies between the tracks of this test; the type is "drums" for all of them.
    struct Track {
        QString name;
        QString folder;
        QString file;
    };
    const struct {
        const char *name;
        std::vector<Track> tracks;
        // An empty `ImportOptions` asks for neither renaming nor stripping, as the first row
        // shows. That differs from the store, where stripping is on by default.
        ImportOptions options;
        bool stopped;
        // Pairs of position and new name, for changed tracks only: with Kick, Snare, Kick the
        // entries are 0 and 2, and Snare at 1 is not reported.
        std::vector<ImportRename> renames;
        QStringList endpoints;
        QStringList namesSent;
    } cases[] = {
        {"repeated names are numbered and reported",
         {{u"Kick"_s, u"drums"_s, u"k1.wav"_s}, {u"Snare"_s, u"drums"_s, u"s.wav"_s}, {u"Kick"_s, u"drums"_s, u"k2.wav"_s}},
         {},
         false,
         {{0, u"Kick 1"_s}, {2, u"Kick 2"_s}},
         {u"/import_audio_logic"_s, u"/close_color_palette_and_delete_first_track"_s},
         {u"Kick 1"_s, u"Snare"_s, u"Kick 2"_s}},
        {"the options choose the closing requests",
         {{u"Kick"_s, u"drums"_s, u"k.wav"_s}, {u"Bass"_s, u"bass"_s, u"b.wav"_s}},
         {.stripSilence = true, .clipRenameSettingLogic = u"2"_s},
         false,
         {},
         {u"/import_audio_logic"_s, u"/import_audio_logic"_s, u"/close_color_palette_and_delete_first_track"_s,
          u"/rename_clips_logic"_s, u"/strip_silence_on_each_tracks_logic"_s},
         {u"Kick"_s, u"Bass"_s}},
        {"stopped before the first class: nothing imported, the names still made unique",
         {{u"Kick"_s, u"drums"_s, u"k1.wav"_s}, {u"Kick"_s, u"more"_s, u"k2.wav"_s}},
         {.stripSilence = true, .clipRenameSettingLogic = u"2"_s},
         true,
         {{0, u"Kick 1"_s}, {1, u"Kick 2"_s}},
         {u"/close_color_palette_and_delete_first_track"_s},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportFixture f;
        ImportJob job;
        job.classes = {InstrumentClass({.id = u"drums"_s, .name = u"Drums"_s})};
        job.options = c.options;
        for (const Track &track : c.tracks) {
            const auto made = f.track(track.name, u"drums"_s, track.folder, track.file);
            // The job keeps values taken from the track, so the `Instrument` may go at the end of
            // each turn, while its file stays on disk for the server to find.
            job.tracks.push_back(importJobTrack(*made));
        }
        CancellationSource stop;
        if (c.stopped) {
            // Cancelled before the engine starts, so no class is begun; the names are still made
            // unique and the tidy-up is still sent.
            stop.cancel();
        }

        std::vector<ImportRename> told;
        const ImportReport report =
            test::runTask(f.engine()->addTrackInBatchLogic(job, stop.token(), [&](const ImportReport &part) {
                // Reports may arrive in parts, so they are appended. Taken together they must
                // match the renames in the final report, which repeats them in full.
                told.insert(told.end(), part.renames.begin(), part.renames.end());
            }));

        EXPECT_EQ(report.renames, c.renames);
        EXPECT_EQ(told, c.renames) << "told before the first request";
        EXPECT_TRUE(report.failures.empty());
        EXPECT_EQ(f.endpoints(), c.endpoints);
        // Names are gathered over all requests, so they follow the order of sending. This shows
        // that the requests already carry the new names and not those in the job.
        QStringList sent;
        for (const auto &body : f.imports()) {
            for (const auto &track : body.at("track_paths")) {
                sent << QString::fromStdString(track.at("name").get<std::string>());
            }
        }
        EXPECT_EQ(sent, c.namesSent);
    }
}

// ---- The probe --------------------------------------------------------------------------------

struct ProbeCase {
    const char *name;
    // Whether "Logic Pro" and "Logic Pro Creator Studio" run.
    bool logicRuns;
    bool creatorStudioRuns;
    ProcessResult answer;
    // Empty when Logic can be controlled, otherwise the full text for the user.
    std::optional<QString> message;
};

// An engine for the probe alone: making a server client throws, so a probe that tried to reach the
// server would fail its test. The dialog callback is empty, so this engine must not be used for a
// path that shows a dialog.
std::shared_ptr<LogicImportEngine> probeEngine(test::FakeClock &clock, ProcessRunner &processes) {
    return LogicImportEngine::create(
        LogicServices{.clock = clock,
                      .processes = processes,
                      .processName = std::make_shared<LogicProcessNameCache>(),
                      .makeLocalServer = [](HttpBounds) -> std::unique_ptr<LocalServerApi> {
                          throw StateError(u"no server"_s);
                      }},
        {});
}

TEST(LogicImportEngine, TheProbeTellsWhyLogicCantBeControlled) {
    // Several rows hold on to the order of the checks. The "assistive access" text contains "not
    // allowed" as well as -25211, so Accessibility has to be tested before the Automation refusal.
    // "Not Allowed." shows that case is ignored, " NO_LOGIC " that output is trimmed, and the last
    // row that an execution error counts even with exit code 0 and a proper name in the output.
    const ProbeCase cases[] = {
        {"controllable", true, false, {0, u"Logic Pro\n"_s, {}}, std::nullopt},
        {"running as Creator Studio", false, true, {0, u"Logic Pro Creator Studio\n"_s, {}}, std::nullopt},
        {"not running", false, false, {0, u" NO_LOGIC \n"_s, {}}, notRunning},
        {"refused", true, false,
         {1, {}, u"execution error: Not authorized to send Apple events to System Events. (-1743)"_s}, blocked},
        {"not allowed", true, false, {1, {}, u"System Events got an error: Not Allowed."_s}, blocked},
        // macOS's own words for the Accessibility refusal hold "not allowed" too.
        {"assistive access", true, false,
         {1, {}, u"execution error: osascript is not allowed assistive access. (-25211)"_s}, accessibility},
        {"-25211 alone", true, false, {1, {}, u"execution error: System Events got an error (-25211)"_s},
         accessibility},
        {"accessibility", true, false, {1, {}, u"Accessibility is off"_s}, accessibility},
        {"other", true, false, {1, {}, u"  execution error: Logic Pro got an error: boom (-10000)\n"_s},
         details + u"execution error: Logic Pro got an error: boom (-10000)"_s},
        {"exit 0 with an execution error", true, false, {0, u"Logic Pro"_s, u"execution error: odd (-1)"_s},
         details + u"execution error: odd (-1)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(test::FakeClock::Mode::manual);
        test::FakeProcessRunner processes;
        // `pgrep` exits with 0 when it finds a process and with 1 when it finds none, so the exit
        // code alone says which Logic runs.
        processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro"_s}).result = {c.logicRuns ? 0 : 1, {}, {}};
        processes.on(u"pgrep"_s, QStringList{u"-x"_s, u"Logic Pro Creator Studio"_s}).result = {
            c.creatorStudioRuns ? 0 : 1, {}, {}};
        processes.on(u"osascript"_s).result = c.answer;

        EXPECT_EQ(test::runTask(probeEngine(clock, processes)->_probeLogicAutomation()), c.message);

        // The probe script is the last call, after the `pgrep` lookups. It must address Creator
        // Studio only when that one runs; with neither running it does not name it.
        const auto &script = processes.calls().back().args.value(1);
        EXPECT_EQ(script.contains(u"process \"Logic Pro Creator Studio\""_s), c.creatorStudioRuns) << script.toStdString();
    }
}

TEST(LogicImportEngine, TheProbeStopsWaitingAfterTwelveSeconds) {
    test::FakeClock clock(test::FakeClock::Mode::manual);
    test::FakeProcessRunner processes;
    processes.on(u"pgrep"_s).result = {0, {}, {}};
    // The script never finishes, so only the time limit can end the probe.
    processes.on(u"osascript"_s).hangs = true;
    const auto engine = probeEngine(clock, processes);

    // Two layers: the outer one says whether the probe has answered at all, the inner one is its
    // answer, which is itself empty when Logic can be controlled.
    std::optional<std::optional<QString>> answer;
    // The lambda captures nothing and takes the engine by value, because the lambda object is gone
    // once this statement ends while the coroutine goes on. Its parameters live in the coroutine,
    // so the engine stays alive until the answer is in.
    [](std::shared_ptr<LogicImportEngine> probing, auto &into) -> QCoro::Task<> {
        into = co_await probing->_probeLogicAutomation();
    }(engine, answer);
    // The limit has to be registered with the clock before time is moved. Advancing earlier would
    // count for nothing, and the limit would then come due later than the steps below expect.
    ASSERT_TRUE(test::spinUntil([&] { return clock.nextDueIn().has_value(); }));
    clock.advance(kLogicProbeLimit - 1ms);
    // Gives an answer that came too early the chance to be delivered; without it the check below
    // could pass only because the event had not been handled yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.has_value()) << "still waiting just before the limit";
    clock.advance(1ms);
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::optional<QString>(timedOut));
}

// A tool that cannot be started is reported as a message, not thrown, and the text names the tool
// that failed.
TEST(LogicImportEngine, AProbeThatCantRunSaysSo) {
    const struct {
        const char *name;
        std::function<void(test::FakeProcessRunner &)> rules;
        QString message;
    } cases[] = {
        {"osascript missing",
         [](auto &processes) {
             // `pgrep` has to succeed here so that the probe gets as far as `osascript`. In the
             // other row it fails at `pgrep` already, so no rule for `osascript` is needed.
             processes.on(u"pgrep"_s).result = {0, {}, {}};
             processes.on(u"osascript"_s).startFailure = u"No such file or directory"_s;
         },
         u"Zelta couldn't reach Logic Pro: "_s + processStartFailureText(u"osascript"_s, u"No such file or directory"_s)},
        {"pgrep missing",
         [](auto &processes) { processes.on(u"pgrep"_s).startFailure = u"No such file or directory"_s; },
         u"Zelta couldn't reach Logic Pro: "_s + processStartFailureText(u"pgrep"_s, u"No such file or directory"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeClock clock(test::FakeClock::Mode::manual);
        test::FakeProcessRunner processes;
        c.rules(processes);
        EXPECT_EQ(test::runTask(probeEngine(clock, processes)->_probeLogicAutomation()),
                  std::optional<QString>(c.message));
    }
}

// The probe and an import against fake-osascript playing each Logic of the fixtures.
TEST(LogicImportEngineWithStandIns, EachLogicIsProbedUnderTheNameItRunsAs) {
    // A list with a single rule, since `logicRulesWith` is given a list of extra rules; the other
    // rows pass an empty one.
    const nlohmann::json notRunningAnswer = {
        {{"tool", "osascript"}, {"contains", "kavrin:probeLogicAutomation"}, {"stdout", "NO_LOGIC\n"}}};
    const struct {
        const char *variant;
        nlohmann::json extra;
        std::optional<QString> message;
    } cases[] = {
        {"song", nlohmann::json::array(), std::nullopt},
        {"creator-studio", nlohmann::json::array(), std::nullopt},
        // fake-osascript doesn't evaluate the script: it answers as System Events would.
        {"no-logic", notRunningAnswer, notRunning},
        {"refused", nlohmann::json::array(), accessibility},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.variant);
        test::FakeTools tools;
        // Each variant gets its own tools and rules, and they are in place before the engine
        // starts a child process.
        tools.setRules(test::logicRulesWith(c.variant, c.extra));
        test::StandInProcesses processes(tools.processEnvironment());
        // The limit never comes due while the real children run.
        test::FakeClock clock(test::FakeClock::Mode::manual);
        EXPECT_EQ(test::runTask(probeEngine(clock, processes)->_probeLogicAutomation()), c.message);
    }
}

// Once the probe has found Logic under its other name, each later script has to use that name too;
// a single script with the usual name would address an application that is not running.
TEST(LogicImportEngineWithStandIns, AnImportIntoCreatorStudioAddressesItThroughout) {
    test::FakeTools tools;
    tools.setRules(test::logicRules("creator-studio"));
    test::StandInProcesses processes(tools.processEnvironment());
    test::FakeClock clock(test::FakeClock::Mode::manual);
    test::LocalServerChild server(test::LocalServerChild::Recording::on);
    ProviderContainer container(std::make_shared<MemoryPreferences>());
    // On by default, so it is switched off here to leave just the import and the tidy-up.
    container.read(instrumentNotifierProvider)->setStripSilenceActive(false);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Kick.wav"_s);
    // Creates the empty file the server looks for; the temporary `QFile` closes it at the end of
    // the statement.
    ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly));
    const Tracks tracks{Instrument::create({.file = ExtendedFile::fromPath(path), .name = u"Kick"_s,
                                            .oldName = u"Kick.wav"_s, .type = u"drums"_s})};
    const auto engine = LogicImportEngine::create(
        LogicServices{.clock = clock,
                      .processes = processes,
                      .processName = std::make_shared<LogicProcessNameCache>(),
                      .makeLocalServer = [&](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                          return std::make_unique<LocalServerRepository>(server.address(), clock, bounds);
                      }},
        {});

    importInto(*engine, {u"drums"_s}, tracks, container);

    QStringList endpoints;
    for (const auto &entry : server.recordedDaw()) {
        endpoints << QString::fromStdString(entry.at("endpoint").get<std::string>());
    }
    EXPECT_EQ(endpoints, (QStringList{u"/import_audio_logic"_s, u"/close_color_palette_and_delete_first_track"_s}));
    QStringList steps;
    for (const auto &call : tools.calls()) {
        if (call.tool == u"osascript"_s) {
            const QString script = call.args.value(1);
            steps << script.section(u'\n', 0, 0);
            // The quotes are part of the search, so the full application name has to appear as a
            // string in the script.
            EXPECT_TRUE(script.contains(u"\"Logic Pro Creator Studio\""_s)) << script.toStdString();
        }
    }
    EXPECT_EQ(steps, (QStringList{u"-- kavrin:probeLogicAutomation"_s, u"-- kavrin: reopen logic"_s,
                                  u"-- kavrin: create new track dialog"_s, u"-- kavrin: close mixer logic"_s}));
}

} // namespace
} // namespace kavrin
