/*
 * Checks how the export shortcuts turn the current track selection into a print: its name, tracks,
 * flags and notification. Each case builds a fresh rig, sets the running DAW, the selection and
 * any dialog answer, and only then starts the shortcut, which reads them as it runs. The Logic Pro
 * cases answer the naming dialog through a scripted process, while the Pro Tools cases share one
 * simulated PTSL session. A successful shortcut doesn't finish until the manual clock has moved
 * past its notification.
 */
#include "features/export/internal/shortcut_prints.h"

#include "export_rig.h"
#include "ptsl_sim.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

QStringList namesOf(const std::vector<TrackModel> &tracks) {
    QStringList names;
    for (const TrackModel &track : tracks) {
        names << track.name;
    }
    return names;
}

// Runs a shortcut to its end; the notification's two seconds pass on the clock once it shows.
void runShortcut(test::ExportRig &rig, QCoro::Task<> task) {
    // Shared with the coroutine below: if the wait times out, this function returns while the
    // coroutine may still be running and later write here.
    auto done = std::make_shared<bool>(false);
    auto failure = std::make_shared<std::exception_ptr>();
    // The lambda captures nothing, since the closure dies at the end of this statement; its
    // parameters live on in the coroutine's frame. The returned task is dropped, so an exception
    // would be lost with it and is stored for rethrowing instead.
    [](QCoro::Task<> running, std::shared_ptr<bool> finished, std::shared_ptr<std::exception_ptr> error) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (...) {
            *error = std::current_exception();
        }
        *finished = true;
    }(std::move(task), done, failure);
    bool advanced = false;
    ASSERT_TRUE(test::spinUntil([&] {
        // The clock moves once, at the first recorded event. A cancelled shortcut records none, so
        // it ends without any time passing.
        if (!advanced && !rig.notifications.events.isEmpty()) {
            advanced = true;
            rig.clock.advance(2s);
        }
        return *done;
    }));
    if (*failure) {
        std::rethrow_exception(*failure);
    }
}

// The name a Logic Pro shortcut print gets, by the selection and the dialog's answer on
// standard error; a cancel makes no print and shows nothing.
TEST(ShortcutPrints, TheNameComesFromTheOneTrackOrTheDialog) {
    struct Case {
        const char *what;
        QStringList selected;
        // None: the dialog must not be asked.
        std::optional<QString> dialogStdErr;
        // None: no print.
        std::optional<QString> name;
    };
    // The dialog's text is trimmed, so "  Drums  \n" becomes "Drums". An empty field and a script
    // error both fall back to the next number: two prints exist, hence "Print 3". "Empty" is an
    // ordinary typed name, showing that the dialog is asked even with nothing selected.
    const std::vector<Case> cases{
        {"one track", {u"Kick"_s}, std::nullopt, u"Kick"_s},
        {"typed", {u"Kick"_s, u"Snare"_s, u"Hat"_s}, u"Drums\n"_s, u"Drums"_s},
        {"typed with spaces", {u"Kick"_s, u"Snare"_s}, u"  Drums  \n"_s, u"Drums"_s},
        {"empty field", {u"Kick"_s, u"Snare"_s, u"Hat"_s}, u"\n"_s, u"Print 3"_s},
        {"failed script", {u"Kick"_s, u"Snare"_s}, u"execution error: no dialog (-1)\n"_s, u"Print 3"_s},
        {"nothing selected", {}, u"Empty\n"_s, u"Empty"_s},
        {"cancelled", {u"Kick"_s, u"Snare"_s}, u"ZELTAERROR\n"_s, std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        test::ExportRig rig;
        rig.daws(RunningDaw::logic, Daw::logicpro);
        // Two earlier prints make the new one's position (index 2, from zero) differ from its
        // default number (3, from one).
        for (int i = 0; i < 2; ++i) {
            rig.model()->addPrint(PrintModel::create({}));
        }
        std::vector<TrackModel> selection;
        for (const QString &name : each.selected) {
            selection.push_back(test::track(name));
        }
        rig.selection->push_back(selection);
        if (each.dialogStdErr) {
            rig.processes.onContaining(u"osascript"_s, u"kavrin:setTrackNameExport"_s).result =
                ProcessResult{0, {}, *each.dialogStdErr};
        }

        runShortcut(rig, createCustomPrintFromShortcutLogic(nullptr, rig.context));

        // Counts every process run, so a single track proves that no dialog was asked.
        EXPECT_EQ(rig.processes.calls().size(), each.dialogStdErr ? 1u : 0u);
        if (!each.name) {
            EXPECT_EQ(rig.model()->prints().size(), 2u);
            EXPECT_TRUE(rig.notifications.events.isEmpty());
            continue;
        }
        ASSERT_EQ(rig.model()->prints().size(), 3u);
        const auto print = rig.model()->prints()[2];
        EXPECT_EQ(print->name, *each.name);
        EXPECT_EQ(print->index, 2);
        EXPECT_EQ(namesOf(print->tracks), each.selected);
        EXPECT_TRUE(print->selected);
        EXPECT_TRUE(print->fromShortcut);
        EXPECT_FALSE(print->favorite);
        EXPECT_FALSE(print->selectionTimeline.has_value());
        // Comparing the whole list checks order and rules out extra events. For "typed" the middle
        // entry is "show 1: Drums: 3 - tracks".
        EXPECT_EQ(rig.notifications.events,
                  (QStringList{u"create 1: Grouped tracks print created"_s,
                               u"show 1: "_s + *each.name + u": "_s + QString::number(each.selected.size()) +
                                   u" - tracks"_s,
                               u"close 1"_s}));
    }
}

// The notification stays two seconds on the clock, then closes.
TEST(ShortcutPrints, TheNotificationClosesAfterTwoSeconds) {
    test::ExportRig rig;
    rig.daws(RunningDaw::logic, Daw::logicpro);
    rig.selection->push_back({test::track(u"Bass"_s), test::track(u"Keys"_s)});
    rig.processes.onContaining(u"osascript"_s, u"kavrin:setTrackNameExport"_s).result = ProcessResult{0, {}, u"Band"_s};

    // Started without runShortcut, which would advance the full two seconds in one step and hide
    // the boundary.
    rig.calls.start(createCustomPrintFromShortcutMultipleFilesLogic(nullptr, rig.context));
    ASSERT_TRUE(test::spinUntil([&] { return !rig.notifications.events.isEmpty(); }));
    EXPECT_EQ(rig.notifications.events,
              (QStringList{u"create 1: Individual tracks print created"_s, u"show 1: Band: 2 - tracks"_s}));
    rig.clock.advance(1999ms);
    // Lets anything already due run first; without this, a notification closing too early could go
    // unnoticed by the next check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.calls.finished());
    rig.clock.advance(1ms);
    ASSERT_TRUE(test::spinUntil([&] { return rig.calls.finished(); }));
    EXPECT_EQ(rig.notifications.events.last(), u"close 1"_s);
    ASSERT_EQ(rig.model()->prints().size(), 1u);
    EXPECT_TRUE(rig.model()->prints()[0]->format.individualTracks);
    EXPECT_TRUE(rig.model()->prints()[0]->isSetSoloExport);
}

// A busy app makes nothing; with no DAW running the session chooser opens instead.
TEST(ShortcutPrints, BusyOrNoDawMakesNoPrint) {
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy" : "no DAW");
        test::ExportRig rig;
        // One obstacle at a time: the busy case has Logic running, and the case without a DAW
        // isn't busy.
        rig.daws(busy ? RunningDaw::logic : RunningDaw::none, Daw::logicpro);
        rig.container.read(utilityStatesProvider)->busy = busy;
        rig.selection->push_back({test::track(u"Kick"_s)});

        test::runTask(createCustomPrintFromShortcutLogic(nullptr, rig.context));

        EXPECT_TRUE(rig.model()->prints().empty());
        // Zero reads show that the shortcut gives up before it looks at the selection.
        EXPECT_EQ(rig.selectionReads, 0);
        EXPECT_EQ(rig.choosers, busy ? QStringList{} : QStringList{u"none"_s});
    }
}

// Pro Tools' variants take PTSL's selection (without tracks inside a selected folder) and the
// timeline selection; Cmd+Alt+V on one routing folder prints the tracks inside it, named after it.
TEST(ShortcutPrints, ProToolsVariantsReadTheSelectionOverPtsl) {
    // Drums and Kick are selected, but Kick lies inside Drums, so the grouped prints hold Drums
    // alone. Snare isn't selected, yet the individual-files print includes it as a track of the
    // folder.
    Json tracks = Json::array({test::simTrack("Drums", "TT_RoutingFolder", true),
                               test::simTrack("Kick", "TT_Audio", true, "Drums"),
                               test::simTrack("Snare", "TT_Audio", false, "Drums"),
                               test::simTrack("Bass", "TT_Audio", false)});
    Json document = test::simSessions("/Sessions/Song.ptx", tracks, {});
    document["timeline_selection"] = {{"in_time", "0"}, {"out_time", "48000"}};
    test::PtslSim sim(document);

    struct Case {
        const char *what;
        bool individualFiles;
        bool isSetSoloExport;
        QStringList tracks;
    };
    const std::vector<Case> cases{
        {"grouped solo", false, true, {u"Drums"_s}},
        {"grouped mute", false, false, {u"Drums"_s}},
        {"individual files", true, true, {u"Kick"_s, u"Snare"_s}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        test::ExportRig rig(sim.address());
        rig.daws(RunningDaw::proTools, Daw::protools);
        // What the automation reads of the folder's own selection, folder included.
        rig.selection->push_back({test::track(u"Drums"_s, TrackType::routingFolder), test::track(u"Kick"_s),
                                  test::track(u"Snare"_s)});

        // The individual-files variant takes no solo argument; for that case isSetSoloExport is
        // only the expected result.
        runShortcut(rig, each.individualFiles
                             ? createCustomPrintFromShortcutMultipleFiles(nullptr, rig.context)
                             : createCustomPrintFromShortcut(nullptr, rig.context, each.isSetSoloExport));

        ASSERT_EQ(rig.model()->prints().size(), 1u);
        const auto print = rig.model()->prints()[0];
        EXPECT_EQ(print->name, u"Drums"_s);
        EXPECT_EQ(namesOf(print->tracks), each.tracks);
        EXPECT_EQ(print->isSetSoloExport, each.isSetSoloExport);
        EXPECT_EQ(print->format.individualTracks, each.individualFiles);
        ASSERT_TRUE(print->selectionTimeline.has_value());
        EXPECT_EQ(print->selectionTimeline->value("out_time", ""), "48000");
        // Individual files need one more reading of the selection than a grouped print.
        EXPECT_EQ(rig.selectionReads, each.individualFiles ? 2 : 1);
        // No dialog: one track was read.
        EXPECT_TRUE(rig.processes.calls().empty());
    }
}

} // namespace
} // namespace kavrin
