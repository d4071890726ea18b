/*
 * Checks how audio files are imported into Pro Tools, from the rules that split, colour, route and
 * label them up to whole runs against a simulated session. EngineBench sets the engine between a
 * simulated server and scripted osascript answers: a test adds tracks to its store, calls run(),
 * then reads back what server and scripts were asked. Renames flow into that store while the
 * engine runs, and the store's notifications let tests press Stop or close the repository midway.
 * The last test hands the engine a job directly, without a store.
 */
#include "engines/daw/protools/pro_tools_import_engine.h"

#include "base/async/errors.h"
#include "engines/daw/import_colour_maps.h"
#include "engines/daw/import_error_texts.h"
#include "engines/repositories/ptsl_repository.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "platform/desktop_notifications.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/stop_flag.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// ---- the pure rules

std::vector<TrackImportData> filesNamed(const QStringList &names) {
    // Nothing is created under /in/: the split is expected to work from the names alone, so
    // made-up paths are enough here.
    std::vector<TrackImportData> files;
    for (const QString &name : names) {
        files.push_back({u"/in/"_s + name, name, name});
    }
    return files;
}

QList<QStringList> chunkNames(const std::vector<std::vector<TrackImportData>> &chunks) {
    QList<QStringList> names;
    for (const auto &chunk : chunks) {
        // The list is opened before the chunk's files are read, so an empty chunk shows as an
        // empty list. That keeps "one empty chunk", {{}}, apart from "no chunks", {}.
        names.append(QStringList());
        for (const TrackImportData &file : chunk) {
            names.back() << file.fileName;
        }
    }
    return names;
}

// Two files clash when their names are equal once the last extension and then a .L or .R ending
// are gone. Kick.L.wav and Kick.R.wav both come down to Kick, so the second opens a new chunk,
// while Snare.wav goes back into the first. Kick.L without an extension also comes down to Kick,
// because its .L is taken as the extension. Case counts in what remains: kick and Kick may share a
// chunk.
TEST(SplitImportWaves, NoChunkHoldsOneBaseNameTwice) {
    const struct {
        const char *name;
        QStringList files;
        QList<QStringList> chunks;
    } cases[] = {
        {"nothing gives one empty chunk", {}, {{}}},
        {"distinct names are one chunk",
         {u"A.wav"_s, u"B.wav"_s, u"C.wav"_s, u"D.wav"_s, u"E.wav"_s, u"F.wav"_s, u"G.wav"_s, u"H.wav"_s, u"I.wav"_s,
          u"J.wav"_s},
         {{u"A.wav"_s, u"B.wav"_s, u"C.wav"_s, u"D.wav"_s, u"E.wav"_s, u"F.wav"_s, u"G.wav"_s, u"H.wav"_s, u"I.wav"_s,
           u"J.wav"_s}}},
        {"left and right apart, a later file fills the first chunk",
         {u"Kick.L.wav"_s, u"Kick.R.wav"_s, u"Snare.wav"_s},
         {{u"Kick.L.wav"_s, u"Snare.wav"_s}, {u"Kick.R.wav"_s}}},
        {"either case of the suffix, names compared exactly",
         {u"Kick.L.wav"_s, u"kick.r.wav"_s, u"Kick.R.wav"_s},
         {{u"Kick.L.wav"_s, u"kick.r.wav"_s}, {u"Kick.R.wav"_s}}},
        {"only the last extension goes", {u"Gtr.take.wav"_s, u"Gtr.aif"_s}, {{u"Gtr.take.wav"_s, u"Gtr.aif"_s}}},
        {"the same file name thrice", {u"Vox.wav"_s, u"Vox.wav"_s, u"Vox.wav"_s},
         {{u"Vox.wav"_s}, {u"Vox.wav"_s}, {u"Vox.wav"_s}}},
        {"no extension: the suffix is the extension", {u"Kick.L"_s, u"Kick"_s}, {{u"Kick.L"_s}, {u"Kick"_s}}},
        {"a suffix not at the end stays", {u"Pad.Left.wav"_s, u"Pad.wav"_s}, {{u"Pad.Left.wav"_s, u"Pad.wav"_s}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chunkNames(_splitImportWaves(filesNamed(c.files))), c.chunks);
    }
}

// Looks a swatch up by its "<row>_<column>" code, so the tables below need not repeat raw colour
// values. A code that is not in the palette marks the test as failed but lets it run on with 0,
// since a function that returns a value cannot use the fatal ASSERT macros.
quint32 proToolsSwatch(const QString &code) {
    for (const ProToolsPaletteColor &entry : proToolsPaletteColors().entries()) {
        if (entry.name == code) {
            return entry.argb;
        }
    }
    ADD_FAILURE() << "no swatch " << code.toStdString();
    return 0;
}

// The same lookup for Logic, whose colours are named by a number instead of a row and a column.
quint32 logicSwatch(const QString &number) {
    for (const LogicPaletteColor &entry : logicPaletteColors().entries()) {
        if (entry.name == number) {
            return entry.argb;
        }
    }
    ADD_FAILURE() << "no Logic colour " << number.toStdString();
    return 0;
}

// Has to stay outside both palettes, or the cases for an unknown colour would test a known one.
// The colour test asserts this before it uses the value.
constexpr quint32 unlisted = 0xFF123457;
// Opaque black stands for a track without a colour: it gives "None" even under the Default style,
// where any other colour foreign to Pro Tools gives 1_1. It is also what TrackToImport starts
// with, so bench tracks are uncoloured unless a test says otherwise.
constexpr quint32 black = 0xFF000000;

TEST(ProToolsImportColour, TheColourThenTheStyle) {
    ASSERT_EQ(proToolsPaletteColors().find(unlisted), nullptr);
    ASSERT_EQ(logicPaletteColors().find(unlisted), nullptr);
    // If Logic's colour 2 were a Pro Tools swatch as well, it would be found directly and the
    // translation to 1_9 would go untested.
    ASSERT_EQ(proToolsPaletteColors().find(logicSwatch(u"2"_s)), nullptr);
    // The same Logic colour 2 gives three results by style and palette path: 1_9 under "Color
    // palette", 1_9 again under a style nobody knows, and 1_1 under "Default", which keeps Pro
    // Tools swatches and does not translate. Swatch 3_23 turns to "None" when the style itself is
    // None.
    const struct {
        const char *name;
        quint32 argb;
        QString style;
        QString code;
    } cases[] = {
        {"a Pro Tools swatch", proToolsSwatch(u"2_14"_s), u"Color palette"_s, u"2_14"_s},
        {"a Logic swatch is translated", logicSwatch(u"2"_s), u"Color palette"_s, u"1_9"_s},
        {"in neither palette", unlisted, u"Color palette"_s, u"1_1"_s},
        {"black is no colour", black, u"Color palette"_s, u"None"_s},
        {"an unknown style keeps the code", logicSwatch(u"2"_s), u"Rainbow"_s, u"1_9"_s},
        {"None for a swatch", proToolsSwatch(u"3_23"_s), u"None"_s, u"None"_s},
        {"Default keeps a Pro Tools swatch", proToolsSwatch(u"3_23"_s), u"Default"_s, u"3_23"_s},
        {"Default drops a Logic swatch", logicSwatch(u"2"_s), u"Default"_s, u"1_1"_s},
        {"Default, in neither palette", unlisted, u"Default"_s, u"1_1"_s},
        {"Default, black", black, u"Default"_s, u"None"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(proToolsImportColour(c.argb, c.style), c.code);
    }
}

TEST(ResolveFolderRoute, TheFirstFolderThatFitsInScrapeOrder) {
    // The second and third pairs overlap on purpose: "Bus 3-4" is the name of one and the input of
    // the other. Each pair is tried by name and by input before the next pair is looked at, so the
    // answer is "Keys In". A search through all inputs first would give "Keys" instead.
    const FolderInputs folders{{u"Drums"_s, u"Bus 1-2"_s}, {u"Bus 3-4"_s, u"Keys In"_s}, {u"Keys"_s, u"Bus 3-4"_s},
                               {u"default"_s, u"Bus 9"_s}};
    const struct {
        const char *name;
        QString routeKey;
        QString resolved;
    } cases[] = {
        {"a folder's input gives the folder", u"Bus 1-2"_s, u"Drums"_s},
        {"a folder's name gives its input", u"Drums"_s, u"Bus 1-2"_s},
        {"the earlier folder wins, by name here", u"Bus 3-4"_s, u"Keys In"_s},
        {"default resolves only through a folder of that name", u"default"_s, u"Bus 9"_s},
        {"no folder: the key itself", u"Bus 5-6"_s, u"Bus 5-6"_s},
        {"compared exactly", u"drums"_s, u"drums"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolveFolderRoute(folders, c.routeKey), c.resolved);
    }
    // With no folders at all the key comes back unchanged, and "default" gets no special
    // treatment.
    EXPECT_EQ(resolveFolderRoute({}, u"default"_s), u"default"_s);
}

TEST(ProToolsImportSettings, UnknownTextsConvertAndRenameNothing) {
    // One text is run through both settings, though each reads it by its own meaning: "2" is copy
    // for the audio operation and rename the clip for the other. Texts are matched whole, so " 2"
    // with its leading blank falls back to convert and no rename, just as "4" and the empty text
    // do.
    const struct {
        QString text;
        AudioOperation operation;
        RenameOption rename;
    } cases[] = {
        {u"1"_s, AudioOperation::convertAudio, RenameOption::noRename},
        {u"2"_s, AudioOperation::copyAudio, RenameOption::renameClip},
        {u"3"_s, AudioOperation::addAudio, RenameOption::renameClipAndFile},
        {u"4"_s, AudioOperation::convertAudio, RenameOption::noRename},
        {u""_s, AudioOperation::convertAudio, RenameOption::noRename},
        {u" 2"_s, AudioOperation::convertAudio, RenameOption::noRename},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(audioOperationFromImportSetting(c.text), c.operation);
        EXPECT_EQ(renameOptionFromClipRenameSetting(c.text), c.rename);
    }
}

TEST(GetInstrumentTypeNamebyId, TheFirstClassInOrderThatHasTheId) {
    ProviderContainer providers(std::make_shared<MemoryPreferences>());
    auto classes = providers.read(instrumentProvider);
    // Both classes hold the id "kick" under different names, so the result shows which class was
    // searched first. The ids are matched with their case, which is why "Kick" ends as "Unknown".
    classes->setInstrumentClasses({InstrumentClass({.id = u"drums"_s, .types = {{u"kick"_s, u"Kick In"_s}}}),
                                   InstrumentClass({.id = u"more"_s, .types = {{u"kick"_s, u"Other Kick"_s},
                                                                                {u"tom"_s, u"Tom"_s}}})});
    EXPECT_EQ(getInstrumentTypeNamebyId(u"kick"_s, *classes), u"Kick In"_s);
    EXPECT_EQ(getInstrumentTypeNamebyId(u"tom"_s, *classes), u"Tom"_s);
    EXPECT_EQ(getInstrumentTypeNamebyId(u"Kick"_s, *classes), u"Unknown"_s);
}

// ---- the engine against the simulated session

const QString localServer = u"http://localhost:50123"_s;

// The folder script's answer: folder titles, the marker, their inputs.
QString folderAnswer(const FolderInputs &folders) {
    // The mark goes in front of each entry, not between entries. For {Drums, Bus A} the answer is
    // a line with the mark and "Drums - Routing Folder Track ", the marker's line, then a line
    // with the mark and "Bus A". Names and inputs belong together by position, so both strings
    // must grow in the same loop.
    const QString mark = QString(QChar(kEntryMark));
    QString titles;
    QString inputs;
    for (const auto &[name, input] : folders) {
        // The ending belongs to the title and not to the folder's name: the placement test expects
        // plain "Drums" to be selected, so the reader has to take it off.
        titles += mark + name + u" - Routing Folder Track "_s;
        inputs += mark + input;
    }
    return titles + u'\n' + QString::fromUtf16(kListMarker) + u'\n' + inputs + u'\n';
}

// One row of the bench's track list. The optional fields tell "not set" from an empty text:
// without a typeId the track has no instrument type, and without a route it forms a route group of
// its own.
struct TrackToImport {
    QString file; // on disk unless `missing`
    QString type;
    std::optional<QString> typeId;
    std::optional<QString> route;
    // Uncoloured tracks are expected to click the None button, so a test that leaves this alone
    // sees "None" from colours().
    quint32 color = black;
    QString nameText; // the name editor's text; the file's base name when empty
    bool silent = false;
    bool missing = false;
};

// Holds all that one engine run needs, with the real repository, routing folders and notifiers on
// top of fake ends. Tests change the notifiers directly between construction and run(), which
// reads them when it builds the job.
struct EngineBench {
    // The folders argument has three meanings: a filled list is what the folder script reports, an
    // empty list is a successful read that found none, and nullopt makes the script fail with exit
    // code 1. The script argument goes to the simulated server, for tests that want it to refuse
    // certain requests.
    explicit EngineBench(Json tracks, std::optional<FolderInputs> folders = FolderInputs{}, Json script = Json::array())
        : sim(Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}},
                   {"tracks", std::move(tracks)},
                   {"script", std::move(script)}}) {
        auto &folderRead = scripts.onContaining(u"osascript"_s, u"-- kavrin: folder inputs"_s);
        folderRead.result = folders ? ProcessResult{0, {}, folderAnswer(*folders)}
                                    : ProcessResult{1, {}, u"execution error: Can’t get window 1. (-1719)\n"_s};
        // The remaining osascript calls, such as the palette clicks, get the runner's plain
        // answer. They are still recorded, and colours() and folderReads() read them from there.
        scripts.on(u"osascript"_s);
        repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock),
                                            PtslImportServices{clock, scripts, localServer});
        routingFolders = RoutingFolders::create(scripts, notifications);
        // The notifiers come from the container, so the bench and anything else that reads the
        // same provider share one object.
        classes = providers.read(instrumentProvider);
        store = providers.read(instrumentNotifierProvider);
        routes = providers.read(routeOutputProvider);
        stop = providers.read(importStopRequestedProvider);
        // The order matters: Drums is imported before Bass whatever the order of the tracks.
        // Vocals is left out so that a test can show a class outside the list being skipped, and
        // bassamp so that a track can carry a type its class does not know.
        classes->setInstrumentClasses(
            {InstrumentClass({.id = u"drums"_s,
                              .types = {{u"kick"_s, u"Kick In"_s}, {u"snare"_s, u"Snare Top"_s}},
                              .name = u"Drums"_s}),
             InstrumentClass({.id = u"bass"_s, .types = {{u"bassdi"_s, u"Bass DI"_s}}, .name = u"Bass"_s})});
    }

    // Sets both switches together, because placement is asked for by routing and moving to folders
    // as a pair. It has to be called before run(), which copies the two values into the job.
    void placeInFolders(bool on) {
        routes->setRoutingActive(on);
        routes->setMoveTracksToFolder(on);
    }

    // Puts a track in the store and returns the same shared object, so a test can look at its name
    // after the run. The order of the calls is the order the engine sees, which decides the order
    // of groups within a class.
    std::shared_ptr<Instrument> add(const TrackToImport &stem) {
        const QString path = dir.filePath(stem.file);
        if (!stem.missing) {
            // An empty file will do, because the simulated session needs the file to exist and not
            // to hold sound. The temporary QFile closes it at the end of the statement.
            QFile(path).open(QIODevice::WriteOnly);
        }
        // Takes off the last extension and no more: Kick.L.wav gives "Kick.L". This is the track's
        // name in the list until Pro Tools has named it, while nameText holds the name that is
        // wanted.
        const QString base = QFileInfo(stem.file).completeBaseName();
        auto track = Instrument::create({.color = stem.color,
                                         .file = ExtendedFile::fromPath(path),
                                         .name = base,
                                         .oldName = stem.file,
                                         .type = stem.type});
        track->instrumentType = stem.typeId;
        if (stem.route) {
            track->outputRoute = RouteOutput{*stem.route, u"bus"_s};
        }
        track->nameText = stem.nameText.isEmpty() ? base : stem.nameText;
        if (stem.silent) {
            // The flag is the text "True" and not a JSON boolean.
            track->info = Json{{"is_silence", "True"}};
        }
        store->addInstrument(track);
        return track;
    }

    // The job of the bench's list, each track wanting its editor's text; the names the engine
    // tells go into the list as they come, as the import page puts them.
    std::vector<ImportFailure> run() {
        ImportJob job;
        job.tracks = importJobTracks(store->tracks);
        // The job's tracks stand in the same order as the store's, so one index serves both. The
        // loop puts the editor's text over the name taken from the track, which makes it the name
        // the engine asks Pro Tools for.
        for (std::size_t i = 0; i < job.tracks.size(); ++i) {
            job.tracks[i].name = store->tracks[i]->nameText;
        }
        job.classes = classes->instruments;
        job.options.importSetting = store->importSettings;
        job.options.clipRenameSetting = store->clipRenameSettings;
        job.options.trackRenameSetting = store->trackRenameSettings;
        job.options.colourStyle = store->colorCodeSettings;
        job.options.routing = routes->isRoutingActive;
        job.options.moveTracksToFolder = routes->moveTracksToFolder;
        // Kept as a named local so that it lives until the run is over; the engine reads the stop
        // flag through its token.
        const StopFromFlag stopFlag(stop);
        // Called with partial reports while the engine is still working. Each changed track is
        // passed to updateInstrument, which notifies the store's listeners, and the tests for Stop
        // and for a closed repository count on that moment.
        const ImportReportSink told = [this](const ImportReport &part) {
            for (const auto &track : applyImportRenames(part, store->tracks)) {
                store->updateInstrument(track);
            }
        };
        // Runs the task to its end and hands back the failures of single groups. What ends the
        // whole run is thrown through here instead, which is how the EXPECT_THROW checks see it.
        return test::runTask(createCommandBatch(job, {repository, routingFolders, stopFlag.token(), told})).failures;
    }

    // Finds the bodies of one command in the order they were sent. The simulator keeps each body
    // as JSON text inside its record, so it has to be parsed once more before its fields can be
    // read.
    std::vector<Json> requestsOf(const std::string &command) const {
        std::vector<Json> found;
        for (const Json &request : sim.requests()) {
            if (request["command"] == command) {
                found.push_back(Json::parse(request["body"].get<std::string>()));
            }
        }
        return found;
    }

    // The file names of each Import, in order.
    QList<QStringList> imports() const {
        QList<QStringList> groups;
        for (const Json &body : requestsOf("Import")) {
            groups.append(QStringList());
            for (const Json &path : body["audio_data"]["file_list"]) {
                // The bench's directory differs from run to run, so paths are cut down to the file
                // name before they are compared.
                groups.back() << QFileInfo(QString::fromStdString(path.get<std::string>())).fileName();
            }
        }
        return groups;
    }

    // Gives the track names of each selection request in order. An empty array in the result is a
    // request that cleared the selection, not a lookup that found nothing.
    QList<Json> selections() const {
        QList<Json> names;
        for (const Json &body : requestsOf("SelectTracksByName")) {
            names.append(body["track_names"]);
        }
        return names;
    }

    // The palette cell ("<row>_<column>") or "None" that each import's colouring clicked.
    QStringList colours() const {
        // The script names the column first, as "UI element 9 of row 1", while the palette's codes
        // put the row first. The second capture therefore goes in front below, and the example
        // becomes "1_9".
        static const QRegularExpression cell(u"click UI element (\\d+) of row (\\d+)"_s);
        QStringList codes;
        for (const ProcessRequest &call : scripts.calls()) {
            // The script's text is the second argument. value() gives an empty string when there
            // is none, so a call with fewer arguments matches neither heading and is passed over.
            const QString script = call.args.value(1);
            if (script.startsWith(u"-- kavrin: none button"_s)) {
                codes << u"None"_s;
            } else if (const auto match = cell.match(script); script.startsWith(u"-- kavrin: palette click"_s)) {
                codes << match.captured(2) + u'_' + match.captured(1);
            }
        }
        return codes;
    }

    // Counts the server's connection requests, so that a test can let a known number through and
    // have the next one refused.
    std::size_t registrations() const { return requestsOf("RegisterConnection").size(); }

    // Counts the attempts and not the successes: a read that failed with exit code 1 is included,
    // as the test with nullopt folders expects.
    int folderReads() const {
        int reads = 0;
        for (const ProcessRequest &call : scripts.calls()) {
            reads += call.args.value(1).startsWith(u"-- kavrin: folder inputs"_s) ? 1 : 0;
        }
        return reads;
    }

    // "<name> in <folder>" for each track of the session, in order.
    QStringList sessionTracks() const {
        QStringList tracks;
        const Json state = sim.state();
        for (const Json &track : state["tracks"]) {
            // Tracks at the top level may lack the field, and the default makes them look the same
            // as those with an empty parent: the name stands without " in ".
            const QString parent = QString::fromStdString(track.value("parent_folder_name", ""));
            tracks << QString::fromStdString(track["name"].get<std::string>()) +
                          (parent.isEmpty() ? QString() : u" in "_s + parent);
        }
        return tracks;
    }

    // Gives "<name>|<nameText>" for each track. Both halves are needed: they agree once Pro Tools
    // has named a track, but a track that was not imported keeps its file's name beside the wanted
    // one, as in "Kick.L|Kick L".
    QStringList storeNames() const {
        QStringList names;
        for (const auto &track : store->tracks) {
            names << track->name + u'|' + track->nameText;
        }
        return names;
    }

    // Members are destroyed in reverse order, so the repository and the routing folders below let
    // go before the clocks, the script runner, the simulator and this directory do. Keep them
    // after what they are built from.
    QTemporaryDir dir;
    test::PtslSim sim;
    test::FakeClock ptslClock{test::FakeClock::Mode::manual};
    test::FakeClock clock;
    test::FakeProcessRunner scripts;
    UnavailableDesktopNotifications notifications;
    std::shared_ptr<PTSLRepository> repository;
    std::shared_ptr<RoutingFolders> routingFolders;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    std::shared_ptr<InstrumentClassNotifier> classes;
    std::shared_ptr<InstrumentNotifier> store;
    std::shared_ptr<RouteOutputNotifier> routes;
    std::shared_ptr<ValueNotifier<bool>> stop;
};

TEST(ProToolsImportEngine, ImportsByClassThenRouteThenTypeInFirstOccurrenceOrder) {
    // The session's own K1 takes the name that K1.wav wants, so the import has to come back as "K1
    // 1".
    EngineBench bench(Json::array({test::simTrack("K1")}));
    // "2" copies the audio and the "3" of the next line renames both clip and file, which the
    // checks on CopyAudio and rename_file look for.
    bench.store->setImportSettings(u"2"_s);
    bench.store->setClipRenameSettings(u"3"_s);
    // Listed first but imported fifth, since the order of the classes comes before the order of
    // the tracks.
    bench.add({.file = u"B1.wav"_s, .type = u"Bass"_s, .typeId = u"bassdi"_s, .route = u"Bus B"_s, .color = unlisted});
    // The " Active. " in front of the route has to be dropped, or K1 and K2 would fall into two
    // groups. In the same way "drums" and "DRUMS" below count as the class Drums.
    bench.add({.file = u"K1.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .route = u" Active. Bus A"_s,
               .color = proToolsSwatch(u"2_14"_s)});
    // Bus C is the second route met in Drums, so S1 waits until both groups of Bus A are done.
    // Within Bus C its snare comes before the kick of K3, because it was met first there.
    bench.add({.file = u"S1.wav"_s, .type = u"drums"_s, .typeId = u"snare"_s, .route = u"Bus C"_s});
    bench.add({.file = u"S2.wav"_s, .type = u"Drums"_s, .typeId = u"snare"_s, .route = u"Bus A"_s,
               .nameText = u"Snare Two"_s});
    bench.add({.file = u"K2.wav"_s, .type = u"DRUMS"_s, .typeId = u"kick"_s, .route = u"Bus A"_s,
               .color = logicSwatch(u"2"_s)});
    bench.add({.file = u"K3.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .route = u"Bus C"_s});
    // Left out for its silence, although its class, route and type would put it in one group with
    // K1 and K2.
    bench.add({.file = u"K4.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .route = u"Bus A"_s, .silent = true});
    bench.add({.file = u"B2.wav"_s, .type = u"Bass"_s, .typeId = u"bassdi"_s});
    // The class Bass has no type bassamp, but the track still goes in, as a group of its own
    // beside B1 on Bus B.
    bench.add({.file = u"B3.wav"_s, .type = u"Bass"_s, .typeId = u"bassamp"_s, .route = u"Bus B"_s});
    // "others" is not among the bench's classes and is imported all the same, after the classes.
    // "Vocals" below is not among them either and is skipped.
    bench.add({.file = u"O1.wav"_s, .type = u"others"_s, .typeId = u"fx"_s});
    bench.add({.file = u"V1.wav"_s, .type = u"Vocals"_s, .typeId = u"lead"_s});

    EXPECT_TRUE(bench.run().empty());

    EXPECT_EQ(bench.imports(), (QList<QStringList>{{u"K1.wav"_s, u"K2.wav"_s},
                                                   {u"S2.wav"_s},
                                                   {u"S1.wav"_s},
                                                   {u"K3.wav"_s},
                                                   {u"B1.wav"_s},
                                                   {u"B3.wav"_s},
                                                   {u"B2.wav"_s},
                                                   {u"O1.wav"_s}}));
    for (const Json &body : bench.requestsOf("Import")) {
        EXPECT_EQ(body["audio_data"]["audio_operations"], "CopyAudio");
    }
    // The last track of a group decides its colour.
    EXPECT_EQ(bench.colours(), (QStringList{u"1_9"_s, u"None"_s, u"None"_s, u"None"_s, u"1_1"_s, u"None"_s,
                                            u"None"_s, u"None"_s}));
    // Without placement: the selection cleared each time, nothing opened, no folder read.
    EXPECT_EQ(bench.selections(), QList<Json>(8, Json::array()));
    EXPECT_TRUE(bench.requestsOf("SetTrackOpenState").empty());
    const auto clipRenames = bench.requestsOf("RenameTargetClip");
    // Eleven tracks less the silent K4 and the Vocals track V1 leave nine clips to rename.
    EXPECT_EQ(clipRenames.size(), 9u);
    for (const Json &body : clipRenames) {
        EXPECT_EQ(body["rename_file"], true);
    }
    EXPECT_EQ(bench.folderReads(), 0);
    // The store carries the names Pro Tools gave: K1 made unique beside the session's K1, S2 as
    // its editor wanted it.
    EXPECT_EQ(bench.storeNames(),
              (QStringList{u"B1|B1"_s, u"K1 1|K1 1"_s, u"S1|S1"_s, u"Snare Two|Snare Two"_s, u"K2|K2"_s, u"K3|K3"_s,
                           u"K4|K4"_s, u"B2|B2"_s, u"B3|B3"_s, u"O1|O1"_s, u"V1|V1"_s}));
}

// Covers the split and the placement together. The two Kick files cannot share an import, so
// Kick.L goes with Tom and Kick.R follows alone, and each import must find its place behind the
// one before it.
TEST(ProToolsImportEngine, PlacesEachChunkBehindTheLastTrackImportedIntoItsFolder) {
    EngineBench bench(Json::array({test::simTrack("Drums", "TT_RoutingFolder"), test::simTrack("Kick", "TT_Audio", false, "Drums"),
                                   test::simTrack("Bass", "TT_RoutingFolder"), test::simTrack("Vox")}),
                      FolderInputs{{u"Drums"_s, u"Bus A"_s}, {u"Bass"_s, u"Bus B"_s}});
    bench.placeInFolders(true);
    bench.add({.file = u"Kick.L.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .route = u"Bus A"_s,
               .nameText = u"Kick L"_s});
    bench.add({.file = u"Kick.R.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .route = u"Bus A"_s,
               .nameText = u"Kick R"_s});
    bench.add({.file = u"Tom.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .route = u"Bus A"_s});
    // "Inactive. " is dropped from the route like " Active. ", so the snare lands in Drums as
    // well.
    bench.add({.file = u"Snare.wav"_s, .type = u"Drums"_s, .typeId = u"snare"_s, .route = u"Inactive. Bus A"_s});
    bench.add({.file = u"Bass.wav"_s, .type = u"Bass"_s, .typeId = u"bassdi"_s, .route = u"Bus B"_s});

    EXPECT_TRUE(bench.run().empty());

    EXPECT_EQ(bench.folderReads(), 1);
    // One request has to do for the run, although four imports go into two folders.
    EXPECT_EQ(bench.requestsOf("SetTrackOpenState").size(), 1u);
    EXPECT_EQ(bench.imports(), (QList<QStringList>{{u"Kick.L.wav"_s, u"Tom.wav"_s},
                                                   {u"Kick.R.wav"_s},
                                                   {u"Snare.wav"_s},
                                                   {u"Bass.wav"_s}}));
    // Into the folder first, then behind what went in last.
    EXPECT_EQ(bench.selections(), (QList<Json>{Json::array({"Drums"}), Json::array({"Tom"}), Json::array({"Kick R"}),
                                                Json::array({"Bass"})}));
    // The new tracks stand ahead of the Kick that was in Drums before, since the first import goes
    // directly behind the folder and the others follow it. The bass file becomes "Bass 1" because
    // the folder track already holds the name Bass.
    EXPECT_EQ(bench.sessionTracks(),
              (QStringList{u"Drums"_s, u"Kick L in Drums"_s, u"Tom in Drums"_s, u"Kick R in Drums"_s,
                           u"Snare in Drums"_s, u"Kick in Drums"_s, u"Bass"_s, u"Bass 1 in Bass"_s, u"Vox"_s}));
    EXPECT_EQ(bench.storeNames().last(), u"Bass 1|Bass 1"_s);
}

// Names may repeat across groups: each track in the list takes the name of the track Pro Tools
// made from its own file, never that of another group's track wanting the same name.
TEST(ProToolsImportEngine, EachTrackTakesTheNameOfTheTrackMadeFromItsFile) {
    const struct {
        const char *name;
        Json sessionTracks;
        std::vector<TrackToImport> stems;
    } cases[] = {
        {"two classes want one name", Json::array(),
         {{.file = u"Lead A.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .nameText = u"Lead"_s},
          {.file = u"Lead B.wav"_s, .type = u"Bass"_s, .typeId = u"bassdi"_s, .nameText = u"Lead"_s}}},
        {"the session holds it too", Json::array({test::simTrack("Lead")}),
         {{.file = u"Lead A.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .nameText = u"Lead"_s},
          {.file = u"Lead B.wav"_s, .type = u"Bass"_s, .typeId = u"bassdi"_s, .nameText = u"Lead"_s}}},
        {"three groups, two names", Json::array(),
         {{.file = u"One.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .nameText = u"Keys"_s},
          {.file = u"Two.wav"_s, .type = u"Drums"_s, .typeId = u"snare"_s, .nameText = u"Pad"_s},
          {.file = u"Three.wav"_s, .type = u"Bass"_s, .typeId = u"bassdi"_s, .nameText = u"Keys"_s}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineBench bench(c.sessionTracks);
        std::vector<std::shared_ptr<Instrument>> tracks;
        for (const TrackToImport &stem : c.stems) {
            tracks.push_back(bench.add(stem));
        }
        EXPECT_TRUE(bench.run().empty());
        // Built from the session's side, by the file each track was made from. The tracks a
        // session starts with carry no source_file and are skipped, so the "Lead" of the second
        // case cannot be mistaken for an imported one.
        std::map<std::string, QString> nameByFile;
        const Json state = bench.sim.state();
        for (const Json &track : state["tracks"]) {
            if (track.contains("source_file")) {
                nameByFile[track["source_file"].get<std::string>()] = QString::fromStdString(track["name"].get<std::string>());
            }
        }
        QSet<QString> names;
        for (const auto &track : tracks) {
            const std::string file = fileDisplayPath(track->file).toStdString();
            // Stops the test when the file is unknown. Without this the lookups below would add an
            // empty name to the map and compare against that.
            ASSERT_TRUE(nameByFile.contains(file)) << file;
            EXPECT_EQ(track->name, nameByFile[file]) << file;
            EXPECT_EQ(track->nameText, nameByFile[file]) << file;
            names.insert(track->name);
        }
        // Two tracks that asked for one name must end with two names. A set smaller than the list
        // means that two entries took the same track's name.
        EXPECT_EQ(names.size(), qsizetype(tracks.size()));
    }
}

// Kick.L and Kick.R are one group in two chunks. The first is refused because its file is missing,
// yet the second is still imported, and the group is reported once, under the name of its type.
TEST(ProToolsImportEngine, AFailedChunkFailsItsGroupWhileLaterChunksAndGroupsStillGo) {
    EngineBench bench(Json::array({test::simTrack("Kick R")}));
    bench.add({.file = u"Kick.L.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .nameText = u"Kick L"_s,
               .missing = true});
    bench.add({.file = u"Kick.R.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .nameText = u"Kick R"_s});
    bench.add({.file = u"Snare.wav"_s, .type = u"Drums"_s, .typeId = u"snare"_s});

    const std::vector<ImportFailure> failures = bench.run();

    // The missing file's import is sent too: the refusal comes as the answer to the request.
    EXPECT_EQ(bench.imports(), (QList<QStringList>{{u"Kick.L.wav"_s}, {u"Kick.R.wav"_s}, {u"Snare.wav"_s}}));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].name, u"Kick In"_s);
    EXPECT_TRUE(failures[0].error.contains(u"PT_FileNotFound"_s)) << failures[0].error.toStdString();
    EXPECT_EQ(humanizeImportError(failures[0].error),
              u"One or more audio files could not be found. Check that the files still exist, then try again."_s);
    // The good chunk's track is known by the name Pro Tools gave it, though its group failed.
    EXPECT_EQ(bench.storeNames(), (QStringList{u"Kick.L|Kick L"_s, u"Kick R 1|Kick R 1"_s, u"Snare|Snare"_s}));
}

TEST(ProToolsImportEngine, AStopDuringTheSecondOfFiveClassesFinishesThatClassOnly) {
    EngineBench bench(Json::array());
    std::vector<InstrumentClass> classes;
    for (const QString &id : {u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s, u"c5"_s}) {
        classes.push_back(InstrumentClass({.id = id, .types = {{id + u"a"_s, id + u" A"_s}, {id + u"b"_s, id + u" B"_s}},
                                           .name = id}));
    }
    bench.classes->setInstrumentClasses(classes);
    for (const QString &id : {u"c1"_s, u"c2"_s, u"c3"_s, u"c4"_s, u"c5"_s}) {
        bench.add({.file = id + u"a.wav"_s, .type = id, .typeId = id + u"a"_s});
        // The second file of each class is missing, so it adds a failure and no rename. That keeps
        // the count below at one rename for each class, and the failures show how far the run got.
        bench.add({.file = id + u"b.wav"_s, .type = id, .typeId = id + u"b"_s, .missing = true});
    }
    // The user presses Stop while class 2's first group is being named.
    Subscriptions subscriptions;
    int renames = 0;
    // Listening starts after the tracks were added, so those changes are not counted. The first
    // notification is for c1a and the second for c2a, which puts the stop in the middle of class
    // c2.
    subscriptions.listen(bench.store, [&] {
        if (++renames == 2) {
            bench.stop->setValue(true);
        }
    });

    const std::vector<ImportFailure> failures = bench.run();

    // c2b is still sent although the flag was set before it: a class that has begun is finished,
    // and c3 does not start.
    EXPECT_EQ(bench.imports(), (QList<QStringList>{{u"c1a.wav"_s}, {u"c1b.wav"_s}, {u"c2a.wav"_s}, {u"c2b.wav"_s}}));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].name, u"c1 B"_s);
    EXPECT_EQ(failures[1].name, u"c2 B"_s);
}

TEST(ProToolsImportEngine, TheFolderInputsAreReadOnlyForPlacementAndTheirFailureEndsTheRun) {
    for (const bool placement : {false, true}) {
        SCOPED_TRACE(placement);
        // nullopt makes the folder script fail. Without placement the script is not called and the
        // import goes through; with placement the failure ends the run before any file is sent.
        EngineBench bench(Json::array(), std::nullopt);
        bench.placeInFolders(placement);
        bench.add({.file = u"Kick.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s, .route = u"Bus A"_s});
        if (placement) {
            EXPECT_THROW(bench.run(), Failure);
            EXPECT_TRUE(bench.requestsOf("Import").empty());
        } else {
            EXPECT_TRUE(bench.run().empty());
            EXPECT_EQ(bench.imports(), (QList<QStringList>{{u"Kick.wav"_s}}));
        }
        EXPECT_EQ(bench.folderReads(), placement ? 1 : 0);
    }
}

TEST(ProToolsImportEngine, AGroupWithoutATypeOrAKnownTypeIsLabelledByTheIdOrTrack) {
    EngineBench bench(Json::array());
    // The files are missing on purpose, because a group's label shows in its failure. The first
    // track has an id that Drums does not know, so the id is the label; the second has no id and
    // gets "track".
    bench.add({.file = u"A.wav"_s, .type = u"Drums"_s, .typeId = u"mystery"_s, .missing = true});
    bench.add({.file = u"B.wav"_s, .type = u"Drums"_s, .missing = true});
    const std::vector<ImportFailure> failures = bench.run();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].name, u"mystery"_s);
    EXPECT_EQ(failures[1].name, u"track"_s);
}

TEST(ProToolsImportEngine, AGroupThatThrowsFailsWithItsTextAndTheNextGroupStillGoes) {
    // How many registrations one group makes, so that the second group's first one can be refused.
    std::size_t perGroup = 0;
    {
        // A run with one group on a bench of its own, to measure the count instead of writing it
        // down here. The figure holds for the test below as long as a kick and a snare group
        // register equally often.
        EngineBench probe(Json::array());
        probe.add({.file = u"Kick.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s});
        ASSERT_TRUE(probe.run().empty());
        perGroup = probe.registrations();
    }
    // The server lets perGroup registrations pass, which covers the kick group, and refuses the
    // next one, the snare group's first. That answer is used up after one request, so the bass
    // group connects again. The snare file is never sent, as the list of imports shows.
    EngineBench bench(Json::array(), FolderInputs{},
                      Json::array({Json{{"command", "RegisterConnection"}, {"times", perGroup}},
                                   Json{{"command", "RegisterConnection"},
                                        {"times", 1},
                                        {"grpc_status", {{"code", 14}, {"message", "Pro Tools went away"}}}}}));
    bench.add({.file = u"Kick.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s});
    bench.add({.file = u"Snare.wav"_s, .type = u"Drums"_s, .typeId = u"snare"_s});
    bench.add({.file = u"Bass.wav"_s, .type = u"Bass"_s, .typeId = u"bassdi"_s});

    const std::vector<ImportFailure> failures = bench.run();

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].name, u"Snare Top"_s);
    EXPECT_TRUE(failures[0].error.contains(u"Pro Tools went away"_s)) << failures[0].error.toStdString();
    EXPECT_EQ(bench.imports(), (QList<QStringList>{{u"Kick.wav"_s}, {u"Bass.wav"_s}}));
}

// A closed repository is no group's failure: the run ends with it.
TEST(ProToolsImportEngine, AClosedRepositoryEndsTheRun) {
    EngineBench bench(Json::array());
    bench.add({.file = u"Kick.wav"_s, .type = u"Drums"_s, .typeId = u"kick"_s});
    bench.add({.file = u"Snare.wav"_s, .type = u"Drums"_s, .typeId = u"snare"_s});
    Subscriptions subscriptions;
    // The store reports a change once Kick has its name, so the repository closes between the
    // first group and the second. CancelledError must leave the run instead of being noted as
    // Snare's failure.
    subscriptions.listen(bench.store, [&] { bench.repository->close(); });
    EXPECT_THROW(bench.run(), CancelledError);
    EXPECT_EQ(bench.imports(), (QList<QStringList>{{u"Kick.wav"_s}}));
}

// ---- the engine as a function: a job in, a report out, no store anywhere

struct JobTrack {
    QString file; // on disk unless `missing`
    QString name;
    QString type;
    std::optional<QString> typeId;
    bool missing = false;
    bool silent = false;
};

// What a case expects of one failure. Just a part of the error text is compared, so the cases do
// not depend on the words around it.
struct FailureSeen {
    QString name;
    QString errorPart;
};

// Here the names come back as positions in the job with the name given. In the second case the
// first track fails and the only rename is {1, "Bass 1"}: the number is the track's place in the
// job, not a count of the files imported. The fourth case has one track in the class "others",
// which goes in without being in the job's classes.
TEST(ProToolsImportEngine, TakesAJobAndReportsTheNamesAndFailures) {
    const struct {
        const char *name;
        Json sessionTracks;
        std::vector<JobTrack> tracks;
        QList<QStringList> imports;
        std::vector<ImportRename> renames;
        std::vector<FailureSeen> failures;
    } cases[] = {
        {"a name the session holds is numbered, a wanted name is given",
         Json::array({test::simTrack("K1")}),
         {{u"K1.wav"_s, u"K1"_s, u"Drums"_s, u"kick"_s}, {u"S.wav"_s, u"Snare Two"_s, u"Drums"_s, u"snare"_s}},
         {{u"K1.wav"_s}, {u"S.wav"_s}},
         {{0, u"K1 1"_s}, {1, u"Snare Two"_s}},
         {}},
        {"a missing file fails its group and the next group still goes",
         Json::array({test::simTrack("Bass")}),
         {{u"Kick.wav"_s, u"Kick"_s, u"Drums"_s, u"kick"_s, true}, {u"Bass.wav"_s, u"Bass"_s, u"Bass"_s, u"bassdi"_s}},
         {{u"Kick.wav"_s}, {u"Bass.wav"_s}},
         {{1, u"Bass 1"_s}},
         {{u"Kick In"_s, u"PT_FileNotFound"_s}}},
        {"silent files and classes not in the job are left out",
         Json::array(),
         {{u"Room.wav"_s, u"Room"_s, u"Drums"_s, u"kick"_s, false, true}, {u"Vox.wav"_s, u"Vox"_s, u"Vocals"_s, u"lead"_s}},
         {},
         {},
         {}},
        {"a group is labelled by its type's name, else its id, else \"track\"",
         Json::array(),
         {{u"A.wav"_s, u"A"_s, u"Drums"_s, u"mystery"_s, true}, {u"B.wav"_s, u"B"_s, u"others"_s, std::nullopt, true}},
         {{u"A.wav"_s}, {u"B.wav"_s}},
         {},
         {{u"mystery"_s, u"PT_FileNotFound"_s}, {u"track"_s, u"PT_FileNotFound"_s}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Server, clocks and directory are made anew for each case, so no request or track name
        // carries over to the next.
        QTemporaryDir dir;
        test::PtslSim sim(Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}},
                               {"tracks", c.sessionTracks},
                               {"script", Json::array()}});
        test::FakeClock ptslClock{test::FakeClock::Mode::manual};
        test::FakeClock clock;
        test::FakeProcessRunner scripts;
        scripts.on(u"osascript"_s);
        UnavailableDesktopNotifications notifications;
        const auto repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock),
                                                       PtslImportServices{clock, scripts, localServer});

        ImportJob job;
        job.classes = {InstrumentClass({.id = u"drums"_s,
                                        .types = {{u"kick"_s, u"Kick In"_s}, {u"snare"_s, u"Snare Top"_s}},
                                        .name = u"Drums"_s}),
                       InstrumentClass({.id = u"bass"_s, .types = {{u"bassdi"_s, u"Bass DI"_s}}, .name = u"Bass"_s})};
        for (const JobTrack &track : c.tracks) {
            const QString path = dir.filePath(track.file);
            if (!track.missing) {
                QFile(path).open(QIODevice::WriteOnly);
            }
            // The wanted name goes in directly, where the bench takes it from the name editor's
            // text. The path is given for a missing file as well, so the engine has to find out by
            // itself.
            job.tracks.push_back({.path = path,
                                  .name = track.name,
                                  .oldName = track.file,
                                  .type = track.type,
                                  .typeId = track.typeId,
                                  .silent = track.silent});
        }

        std::vector<ImportRename> told;
        // The empty braces stand for the stop token, so nothing can stop these runs. The report
        // returned at the end and the parts told on the way are kept apart, to be compared with
        // each other below.
        const ImportReport report = test::runTask(createCommandBatch(
            job, {repository, RoutingFolders::create(scripts, notifications), {}, [&](const ImportReport &part) {
                      told.insert(told.end(), part.renames.begin(), part.renames.end());
                  }}));

        QList<QStringList> imports;
        for (const Json &request : sim.requests()) {
            if (request["command"] == "Import") {
                imports.append(QStringList());
                const Json body = Json::parse(request["body"].get<std::string>());
                for (const Json &file : body["audio_data"]["file_list"]) {
                    imports.back() << QFileInfo(QString::fromStdString(file.get<std::string>())).fileName();
                }
            }
        }
        EXPECT_EQ(imports, c.imports);
        EXPECT_EQ(report.renames, c.renames);
        // The parts joined in the order they came must equal the whole list, so no rename is told
        // twice, left out or held back from the callback.
        EXPECT_EQ(told, c.renames) << "told as they were made";
        // Fatal on a mismatch, because the loop below indexes both lists by the expected length.
        ASSERT_EQ(report.failures.size(), c.failures.size());
        for (std::size_t i = 0; i < c.failures.size(); ++i) {
            EXPECT_EQ(report.failures[i].name, c.failures[i].name);
            EXPECT_TRUE(report.failures[i].error.contains(c.failures[i].errorPart))
                << report.failures[i].error.toStdString();
        }
    }
}

} // namespace
} // namespace kavrin
