/*
 * Checks how routing folders and track inputs and outputs are read from Pro Tools by osascript,
 * and what happens when that read is blocked. Scripts log lists as marked text, which the helpers
 * here rebuild so that the parsers can be tested without a process. The larger tests run the whole
 * export path: folders are opened over PTSL, the bus scrape runs, and a killed or failed scrape
 * leads to a dismissal script and then to a retry, a notification or a log line. Two last tests
 * cover the instrument refresh request and the delayed screen event.
 */
#include "engines/daw/protools/routing_folders.h"

#include "base/async/errors.h"
#include "engines/repositories/local_server_repository.h"
#include "engines/repositories/ptsl_repository.h"
#include "engines/services/posthog_client.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "fake_tools.h"
#include "golden.h"
#include "local_server_child.h"
#include "log_capture.h"
#include "platform/desktop_notifications.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "services_sim.h"
#include "standin_processes.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/utility_states.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

const QString mark = QString(QChar(kEntryMark));
const QString listMarker = QString::fromUtf16(kListMarker);

// A list as the scripts log it: each entry behind the entry mark, then the line break of `log`.
QString logged(const QStringList &entries) {
    // The mark stands before an entry, not between entries, so an empty list is a lone line break
    // and differs from a list holding one empty entry.
    QString text;
    for (const QString &entry : entries) {
        text += mark + entry;
    }
    return text + u'\n';
}

// Puts the list marker, with its own line break, between lists only: two lists carry one marker,
// three carry two, and a single list none. The parsers tell a complete answer from a broken one by
// this.
QString answer(const QList<QStringList> &lists) {
    QString text;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        text += (i > 0 ? listMarker + u'\n' : QString()) + logged(lists[i]);
    }
    return text;
}

TEST(RoutingFolders, FolderInputsAreReadByPositionAndAmbiguousInputsDropped) {
    // Titles and inputs are paired by index, and the title's suffix is removed to get the name.
    // Commas are harmless because entries are split at the mark. The Kick row shows that skipped
    // titles still count: Keys is second and takes the second input, Bus 7-8. When A and B both
    // use Bus 1-2 neither is kept, as the input no longer points to one folder.
    const struct {
        const char *name;
        QStringList titles;
        QStringList inputs;
        FolderInputs expected;
    } cases[] = {
        {"none", {}, {}, {}},
        {"one", {u"Drums - Routing Folder Track "_s}, {u"Bus 1-2"_s}, {{u"Drums"_s, u"Bus 1-2"_s}}},
        {"a comma in a name shifts nothing",
         {u"Drums, Perc - Routing Folder Track "_s, u"Vox - Routing Folder Track "_s},
         {u"Bus 1-2"_s, u"Bus 3-4, Alt"_s},
         {{u"Drums, Perc"_s, u"Bus 1-2"_s}, {u"Vox"_s, u"Bus 3-4, Alt"_s}}},
        {"quotes, blanks and non-ASCII kept",
         {u" \"Gitarren\" – Bühne - Routing Folder Track "_s, u"ドラム - Routing Folder Track \n"_s},
         {u" Bus \"A\""_s, u"Bus 5-6\n"_s},
         {{u" \"Gitarren\" – Bühne"_s, u" Bus \"A\""_s}, {u"ドラム"_s, u"Bus 5-6"_s}}},
        {"a title of another kind is passed over",
         {u"Kick - Audio Track "_s, u"Keys - Routing Folder Track "_s}, {u"In 1"_s, u"Bus 7-8"_s},
         {{u"Keys"_s, u"Bus 7-8"_s}}},
        {"two folders on one input both go",
         {u"A - Routing Folder Track "_s, u"B - Routing Folder Track "_s, u"C - Routing Folder Track "_s},
         {u"Bus 1-2"_s, u"Bus 1-2"_s, u"Bus 3-4"_s},
         {{u"C"_s, u"Bus 3-4"_s}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseFolderInputs(answer({c.titles, c.inputs})), c.expected);
    }
}

TEST(RoutingFolders, AFolderAnswerWithoutItsMarkerOrWithListsOutOfLineFails) {
    // Three ways to be broken: no list marker at all, two titles against one input, and an error
    // text in place of lists. Pairing the second by position could give a folder the wrong input,
    // so it fails as a whole.
    for (const QString &bad : {logged({u"A - Routing Folder Track "_s}),
                               answer({{u"A - Routing Folder Track "_s, u"B - Routing Folder Track "_s}, {u"Bus 1-2"_s}}),
                               u"execution error: System Events got an error (-1719)\n"_s}) {
        EXPECT_THROW(parseFolderInputs(bad), Failure) << bad.toStdString();
    }
}

TEST(RoutingFolders, BusScrapeEntriesAreCleanedAndKeptInLine) {
    // The lists are names, inputs and outputs, and index i in each belongs to the same track.
    // Cleaning trims blanks, removes the track kind from names and the selector line from " Audio
    // Input Path selector\nIn 1-2 ". Quotes around a whole entry go, as in "Bus, 1", but those
    // inside one stay, as in Out "3".
    const auto scrape = parseBusScrape(answer({
        {u"Kick, Sub - Audio Track "_s, u"Drums - Routing Folder Track "_s, u" Vox \"Lead\" - Aux Track "_s, u"Piano ü"_s},
        {u" Audio Input Path selector\nIn 1-2 "_s, u"\"Bus, 1\""_s, u"Bus 3"_s, u"Ïn 4"_s},
        {u" Out 1-2 "_s, u"Main, L/R"_s, u"Out \"3\""_s, u"Ausgang 4"_s},
    }));
    ASSERT_TRUE(scrape.has_value());
    EXPECT_EQ(scrape->names, (QStringList{u"Kick, Sub"_s, u"Drums"_s, u"Vox \"Lead\""_s, u"Piano ü"_s}));
    EXPECT_EQ(scrape->inputs, (QStringList{u"In 1-2"_s, u"Bus, 1"_s, u"Bus 3"_s, u"Ïn 4"_s}));
    EXPECT_EQ(scrape->outputs, (QStringList{u"Out 1-2"_s, u"Main, L/R"_s, u"Out \"3\""_s, u"Ausgang 4"_s}));

    // Two lists instead of three, or no text, give an empty optional and not an exception, unlike
    // parseFolderInputs: the caller can then go on without the bus data.
    EXPECT_FALSE(parseBusScrape(answer({{u"Kick - Audio Track "_s}, {u"In 1"_s}})).has_value());
    EXPECT_FALSE(parseBusScrape(QString()).has_value());
}

// Stands in for the desktop and keeps what was shown as "title: body". With fail set, the error
// comes from create, before there is a notification to show.
class RecordingNotifications final : public DesktopNotifications {
public:
    QStringList shown;
    bool fail = false;
    std::unique_ptr<DesktopNotification> create(const QString &title) override {
        if (fail) {
            throw Failure(u"no notification centre"_s);
        }
        struct Recording final : DesktopNotification {
            // Points back without owning, so a notification must not be shown after the recorder
            // that made it is gone.
            RecordingNotifications *owner;
            QString title;
            void show(const QString &body) override { owner->shown << title + u": "_s + body; }
            void close() override {}
        };
        auto made = std::make_unique<Recording>();
        made->owner = this;
        made->title = title;
        return made;
    }
};

// Shared by the PTSL clients of these tests and static, so it outlives them. Being manual and not
// advanced here, it keeps their timing independent of the real clock.
test::FakeClock &foldersClock() {
    static test::FakeClock clock(test::FakeClock::Mode::manual);
    return clock;
}

// The old values make an untouched track recognisable: after a failed read they must still be
// there. Keys is not in the scrape answer, so it keeps them even when the read succeeds.
std::vector<TrackModel> exportTracks() {
    std::vector<TrackModel> tracks;
    for (const char *name : {"Kick", "Vox", "Keys"}) {
        TrackModel::Args args;
        args.name = QString::fromLatin1(name);
        args.input = u"old in"_s;
        args.output = u"old out"_s;
        tracks.emplace_back(std::move(args));
    }
    return tracks;
}

// Has to stay below mark and listMarker: constants at this level are initialised in order of
// definition, and answer uses both. Kick is listed twice with different values, In 1 and In 9, to
// show which one is taken.
const QString scrapeAnswer = answer({{u"Kick - Audio Track "_s, u"Vox - Aux Track "_s, u"Kick - Audio Track "_s},
                                     {u"In 1"_s, u"Bus 2"_s, u"In 9"_s},
                                     {u"Out 1-2"_s, u"Out 3-4"_s, u"Out 9"_s}});

TEST(RoutingFolders, ABlockedScrapeIsDismissedAndRetriedOnceOrReported) {
    // The three possible endings: values filled in, the user told about a dialog, or a log line
    // alone. In the last two the tracks come back unchanged.
    enum Outcome { enriched, notified, logged };
    const struct {
        const char *name;
        // A value of 9 means that no scrape succeeds, as at most two are tried. With 1 the first
        // is killed and the retry answers.
        int failedScrapes;   // killed at the limit, then the scrape answers
        // DISMISS tells whether an OK was closed and PRESENT whether a dialog was there. The first
        // being true leads to a retry; false with PRESENT true leads to a notification, and both
        // false to the log line.
        std::optional<QString> dismiss; // none: the dismissal is killed too
        QStringList scripts;
        Outcome outcome;
        QString logLine;
    } cases[] = {
        {"answers at once", 0, u"@@@DISMISS@@@false\n@@@PRESENT@@@false\n"_s, {u"bus scrape"_s}, enriched, {}},
        {"an OK closed, the retry answers", 1, u"@@@DISMISS@@@true\n@@@PRESENT@@@true\n"_s,
         {u"bus scrape"_s, u"dismiss dialogs"_s, u"bus scrape"_s}, enriched,
         u"Closed a Pro Tools dialog blocking the bus read — retrying"_s},
        {"a dialog without an OK", 9, u"@@@DISMISS@@@false\n@@@PRESENT@@@true\n"_s,
         {u"bus scrape"_s, u"dismiss dialogs"_s}, notified,
         u"A Pro Tools dialog blocked the bus read — notifying the user"_s},
        {"an OK closed, the retry still blocked", 9, u"@@@DISMISS@@@true\n@@@PRESENT@@@true\n"_s,
         {u"bus scrape"_s, u"dismiss dialogs"_s, u"bus scrape"_s}, notified,
         u"A Pro Tools dialog blocked the bus read — notifying the user"_s},
        {"no dialog, just slow", 9, u"@@@DISMISS@@@false\n@@@PRESENT@@@false\n"_s,
         {u"bus scrape"_s, u"dismiss dialogs"_s}, logged,
         u"Could not read Pro Tools bus routing — returning tracks without I/O enrichment"_s},
        {"the dismissal killed too", 9, std::nullopt, {u"bus scrape"_s, u"dismiss dialogs"_s}, logged,
         u"Could not read Pro Tools bus routing — returning tracks without I/O enrichment"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::PtslSim sim(Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}},
                                {"tracks", {test::simTrack("Drums", "TT_RoutingFolder"), test::simTrack("Kick", "TT_Audio", false, "Drums")}}});
        test::FakeProcessRunner processes;
        // Two rules for the same script: this one applies for the given number of calls, after
        // which the next one answers. With 0 it is used up from the start, so the first scrape
        // succeeds.
        auto &killed = processes.onContaining(u"osascript"_s, u"-- kavrin: bus scrape"_s);
        killed.outlivesLimit = true;
        killed.times = c.failedScrapes;
        processes.onContaining(u"osascript"_s, u"-- kavrin: bus scrape"_s).result = {0, {}, scrapeAnswer};
        auto &dismiss = processes.onContaining(u"osascript"_s, u"-- kavrin: dismiss dialogs"_s);
        dismiss.result = {0, {}, c.dismiss.value_or(QString())};
        // No answer text in the table means that the dismissal, too, runs past its limit and is
        // killed.
        dismiss.outlivesLimit = !c.dismiss;
        RecordingNotifications notifications;
        test::LogCapture log;
        auto folders = RoutingFolders::create(processes, notifications);

        const auto tracks = test::runTask(folders->getProtoolsFolderInputsAndOutputsList(
            exportTracks(), PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), foldersClock()))));

        QStringList scripts;
        for (const ProcessRequest &request : processes.calls()) {
            scripts << test::scriptNameOf(request.args);
            EXPECT_EQ(request.limitKind, LimitKind::Kill);
            // The scrape gets 120 s and the dismissal 15 s. Both are killed at the limit, so a
            // dialog that blocks osascript can't hold up the export for good.
            EXPECT_EQ(request.limit, test::scriptNameOf(request.args) == u"bus scrape"_s ? std::chrono::milliseconds(120s)
                                                                             : std::chrono::milliseconds(15s));
        }
        EXPECT_EQ(scripts, c.scripts);
        ASSERT_EQ(tracks.size(), 3u);
        if (c.outcome == enriched) {
            // A name listed twice takes its first place; a name not listed keeps what it had.
            EXPECT_EQ(tracks[0].input, u"In 1"_s);
            EXPECT_EQ(tracks[0].output, u"Out 1-2"_s);
            EXPECT_EQ(tracks[1].input, u"Bus 2"_s);
            EXPECT_EQ(tracks[1].output, u"Out 3-4"_s);
        } else {
            EXPECT_EQ(tracks[0].input, u"old in"_s);
            EXPECT_EQ(tracks[1].output, u"old out"_s);
        }
        // Holds for all three outcomes, since Keys is missing from the scrape.
        EXPECT_EQ(tracks[2].input, u"old in"_s);
        EXPECT_EQ(tracks[2].output, u"old out"_s);
        // Compared as a whole list, so the blocked retry must lead to one notification and not to
        // one per failed scrape, and the other outcomes to none.
        EXPECT_EQ(notifications.shown,
                  c.outcome == notified ? QStringList{u"Could not read bus routing: A Pro Tools dialog is open. Close it "
                                                      u"(click OK) and refresh the export again to load the buses."_s}
                                        : QStringList{});
        if (!c.logLine.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logLine));
        }

        // The folders are opened for the read and left open.
        int opened = 0;
        // The session has one routing folder, Drums, with Kick inside. One request is expected in
        // total, so the folder is neither opened again for a retry nor closed afterwards. The body
        // is JSON text, hence the plain search for "true".
        for (const auto &request : sim.requests()) {
            if (request["command"] == "SetTrackOpenState") {
                ++opened;
                EXPECT_NE(request["body"].get<std::string>().find("true"), std::string::npos);
            }
        }
        EXPECT_EQ(opened, 1);
    }
}

TEST(RoutingFolders, AFailingNotificationIsOnlyLogged) {
    test::FakeProcessRunner processes;
    RecordingNotifications notifications;
    notifications.fail = true;
    test::LogCapture log;
    // Called directly, as the failure to show a notification must not replace the result of an
    // export that can still return its tracks.
    EXPECT_NO_THROW(RoutingFolders::create(processes, notifications)->_notifyBusReadBlocked());
    EXPECT_TRUE(log.contains(u"Could not show bus-read notification: no notification centre"_s));
}

TEST(RoutingFolders, TheFolderScrapeHasNoLimitAndItsFailureReachesTheCaller) {
    test::FakeProcessRunner processes;
    auto &rule = processes.onContaining(u"osascript"_s, u"-- kavrin: folder inputs"_s);
    rule.result = {0, {}, answer({{u"Drums - Routing Folder Track "_s}, {u"Bus 1-2"_s}})};
    // Good for one call; the second read falls through to the next rule, which exits with code 1.
    // One object thus shows both the result and the failure.
    rule.times = 1;
    processes.onContaining(u"osascript"_s, u"-- kavrin: folder inputs"_s).result = {1, {}, u"execution error\n"_s};
    RecordingNotifications notifications;
    auto folders = RoutingFolders::create(processes, notifications);

    EXPECT_EQ(test::runTask(folders->getProtoolsFolderInputs()), (FolderInputs{{u"Drums"_s, u"Bus 1-2"_s}}));
    // Unlike the bus scrape, this read runs without a limit, and its failure is thrown to the
    // caller instead of being turned into a dismissal or a notification.
    EXPECT_FALSE(processes.calls()[0].limit.has_value());
    EXPECT_THROW(test::runTask(folders->getProtoolsFolderInputs()), Failure);
}

TEST(RoutingFolders, ScriptsMatchTheirGoldenFiles) {
    test::expectMatchesGolden(folderInputsScript(), u"pro_tools_folder_inputs.applescript"_s);
    test::expectMatchesGolden(busScrapeScript(), u"pro_tools_bus_scrape.applescript"_s);
    test::expectMatchesGolden(dismissDialogsScript(), u"pro_tools_dismiss_dialogs.applescript"_s);
}

// Against the osascript stand-in: a scrape blocked once, a dialog closed, the retry answers.
TEST(RoutingFoldersWithStandIn, TheDismissAndRetryRunAsThreeOsascriptCallsAndTheFolderReadAsOne) {
    test::FakeTools tools;
    std::ifstream healthy(KAVRIN_STANDIN_RULES_DIR "/pro-tools.json");
    nlohmann::json rules = nlohmann::json::parse(healthy);
    // A dialog in front of the Edit window for the first read.
    rules["rules"].insert(rules["rules"].begin(),
                          {{{"tool", "osascript"}, {"contains", "-- kavrin: bus scrape"}, {"times", 1}, {"exitCode", 1},
                            {"stderr", "execution error: System Events got an error: Can’t get window 1. (-1719)\n"}},
                           {{"tool", "osascript"}, {"contains", "-- kavrin: dismiss dialogs"}, {"times", 1},
                            {"stderr", "@@@DISMISS@@@true\n@@@PRESENT@@@true\n"}}});
    // The inserted rules stand ahead of the healthy ones and apply once each. The first scrape
    // therefore fails and the dismissal reports a closed OK, while the second scrape reaches the
    // healthy rule. Here the scrape exits with code 1 instead of being killed, and the same
    // recovery follows.
    tools.setRules(rules);
    test::PtslSim sim(Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}},
                           {"tracks", {test::simTrack("Kick")}}});
    test::StandInProcesses processes(tools.processEnvironment());
    RecordingNotifications notifications;
    auto folders = RoutingFolders::create(processes, notifications);

    std::vector<TrackModel> tracks;
    TrackModel::Args args;
    // Only the name is set, because the scrape is matched to tracks by name; the input and output
    // checked below come from the healthy rules.
    args.name = u"Kick"_s;
    tracks.emplace_back(std::move(args));
    tracks = test::runTask(folders->getProtoolsFolderInputsAndOutputsList(
        std::move(tracks), PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), foldersClock()))));

    QStringList names;
    for (const auto &call : tools.calls()) {
        // Argument 1 is the script text, and its first line is the comment that names the script.
        names << call.args.value(1).section(u'\n', 0, 0);
    }
    EXPECT_EQ(names, (QStringList{u"-- kavrin: bus scrape"_s, u"-- kavrin: dismiss dialogs"_s, u"-- kavrin: bus scrape"_s}));
    EXPECT_FALSE(tracks[0].input.isEmpty());
    EXPECT_FALSE(tracks[0].output.isEmpty());
    EXPECT_TRUE(notifications.shown.isEmpty());

    // The healthy session has no routing folder.
    EXPECT_TRUE(test::runTask(folders->getProtoolsFolderInputs()).isEmpty());
}

TEST(RoutingFoldersWithLocalServer, RefreshInstrumentSendsTheInstrumentNameWhole) {
    test::LocalServerChild server;
    test::FakeClock clock;
    test::LogCapture log;
    auto localServer = std::make_shared<LocalServerRepository>(server.address(), clock);
    QTemporaryDir dir;
    // The ampersand and the hash sign have a meaning in a URL. Left as they are, the first would
    // split the query and the second would cut it off.
    const QString path = dir.filePath(u"R&B take #1.wav"_s);
    QFile file(path);
    // Creates an empty file, so the path sent to the server exists.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The file name is handed over already percent-encoded, while the instrument name goes in raw
    // and is encoded on the way: R&B becomes R%26B in the logged request below. Encoding the file
    // name once more would turn its %26 into %2526.
    const QString fileName = QString::fromLatin1(QUrl::toPercentEncoding(path));

    const nlohmann::json answer = test::runTask(refreshInstrument(fileName, u"R&B"_s, localServer));

    // The server gives back R&B in one piece; an unencoded ampersand would have left it with just
    // R.
    EXPECT_EQ(answer.at("instrument"), nlohmann::json::array({"R&B"}));
    EXPECT_TRUE(answer.contains("name"));
    EXPECT_TRUE(answer.contains("info"));
    EXPECT_TRUE(log.contains(u"/instrument_refresh?filename="_s + fileName + u"&instrument_name=R%26B"_s));
}

TEST(RoutingFoldersWithServicesSim, TheScreenEventLeavesFiveSecondsLaterWithTheCurrentDaw) {
    test::ServicesSim sim;
    // The client runs on the system clock and the delay on the fake one, so the five seconds are
    // recorded without being waited for while the event really goes out over HTTP.
    PostHogClient analytics({sim.url(), u"phc_project"_s}, systemClock());
    ProviderContainer providers(std::make_shared<MemoryPreferences>());
    providers.read(utilityStatesProvider)->setDawSession(Daw::logicpro);
    test::FakeClock clock;

    test::runTask(sendScreenToPostHog(u"Export Screen"_s, providers, analytics, clock));

    EXPECT_EQ(clock.delays(), std::vector<std::chrono::milliseconds>{5s});
    // The event may still be on its way when the task ends, so the test waits for it to arrive
    // before reading the first entry.
    ASSERT_TRUE(test::spinUntil([&] { return !sim.events().empty(); }));
    const Json event = sim.events().at(0);
    EXPECT_EQ(event.at("event"), "$screen");
    EXPECT_EQ(event.at("properties").at("$screen_name"), "Export Screen");
    // Expects the display name of the DAW that was set on the provider above, not the name of the
    // enum value.
    EXPECT_EQ(event.at("properties").at("daw"), "Logic Pro");
}

} // namespace
} // namespace kavrin
