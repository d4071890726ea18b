/*
 * Tests the small state stores directly, without a container: which setters notify, what a reset
 * clears, and how the route, file and session lists treat duplicates and removals. Setter
 * behaviour is written as tables that runSetterCases plays on fresh stores, while list behaviour
 * is checked step by step with a NotifyCount attached. A recurring distinction is between plain
 * setters, which notify on every call, and on-change setters, which stay silent when the value is
 * already held. The session queue tests also fix when a finished import keeps its done mark after
 * being queued again.
 */
#include "state/file_notifier.h"
#include "state/import_state_flow_notifier.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"

#include "state_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace kavrin {

using namespace Qt::StringLiterals;
namespace {

// One setter call on a fresh store, and how many notifications it makes.
template <typename Store>
struct SetterCase {
    const char *what;
    std::function<void(Store &)> before; // brings the store to the state under test, unheard
    std::function<void(Store &)> call;
    // The exact number expected from call alone, so an extra notification fails a case just as a
    // lost one does.
    int notifications;
};

// Plays each case on its own store, so the cases don't depend on their order. The case's name is
// printed on failure, since the line number is the same for the whole table.
template <typename Store>
void runSetterCases(const std::vector<SetterCase<Store>> &cases) {
    for (const auto &c : cases) {
        Store store;
        // A case written with {} holds an empty std::function, and calling that would throw, so it
        // is tested first.
        if (c.before) {
            c.before(store);
        }
        // Attached after before has run, which keeps the preparation out of the count.
        test::NotifyCount heard(store);
        c.call(store);
        EXPECT_EQ(heard.count(), c.notifications) << c.what;
    }
}

TEST(UtilityStates, PlainSettersAlwaysNotifyOnChangeSettersOnlyOnAChange) {
    // The two on-change setters come first. A new store has currentDaw at protools, so setting
    // protools gives 0. Its daw is an empty optional, so even RunningDaw::none counts as a new
    // value and gives 1. The remaining setters are plain and notify although the value stays the
    // same.
    runSetterCases<UtilityStates>({
        {"setDawSession to the current value", {}, [](auto &s) { s.setDawSession(Daw::protools); }, 0},
        {"setDawSession to a new value", {}, [](auto &s) { s.setDawSession(Daw::logicpro); }, 1},
        {"setCurrentDaw to the current value", [](auto &s) { s.daw = RunningDaw::logic; },
         [](auto &s) { s.setCurrentDaw(RunningDaw::logic); }, 0},
        {"setCurrentDaw to a new value", {}, [](auto &s) { s.setCurrentDaw(RunningDaw::none); }, 1},
        {"setBusy(false) while not busy", {}, [](auto &s) { s.setBusy(false); }, 1},
        {"setProtoolsSet(true) while set", {}, [](auto &s) { s.setProtoolsSet(true); }, 1},
        {"setGettingExportTracks(false)", {}, [](auto &s) { s.setGettingExportTracks(false); }, 1},
        {"setExportTrackCount(0)", {}, [](auto &s) { s.setExportTrackCount(0); }, 1},
        {"setIsProtoolsRunning twice",
         {},
         [](auto &s) {
             s.setIsProtoolsRunning();
             s.setIsProtoolsRunning();
         },
         2},
        {"setOnboarding twice",
         {},
         [](auto &s) {
             s.setOnboarding();
             s.setOnboarding();
         },
         2},
    });
}

TEST(UtilityStates, TheCrossedSetterNamesWriteEachOthersFields) {
    UtilityStates states;
    // setDawSession writes currentDaw and setCurrentDaw writes daw. Callers have to go by the
    // field they need, not by the setter's name.
    states.setDawSession(Daw::logicpro);
    states.setCurrentDaw(RunningDaw::both);
    EXPECT_EQ(states.currentDaw, Daw::logicpro);
    EXPECT_EQ(states.daw, RunningDaw::both);
}

TEST(SessionInfoNotifier, OnChangeSettersForNamePathRateAndDepthPlainOnesForFlags) {
    // Name, path, rate and depth are compared with what is stored; the flags are not. The depth is
    // passed as a number but kept as text, so 24 against a stored "24" is no change and gives 0.
    runSetterCases<SessionInfoNotifier>({
        {"setSessionName new", {}, [](auto &s) { s.setSessionName(QStringLiteral("Song")); }, 1},
        {"setSessionName same", [](auto &s) { s.sessionName = QStringLiteral("Song"); },
         [](auto &s) { s.setSessionName(QStringLiteral("Song")); }, 0},
        {"setSessionPath same (empty)", {}, [](auto &s) { s.setSessionPath({}); }, 0},
        {"setSessionPathForCheck new", {}, [](auto &s) { s.setSessionPathForCheck(QStringLiteral("/a")); }, 1},
        {"setSessionSampleRate twice",
         {},
         [](auto &s) {
             // The rate starts at 0, so the first call is a change and the second is not, which
             // makes one notification.
             s.setSessionSampleRate(48000);
             s.setSessionSampleRate(48000);
         },
         1},
        {"setSessionBitDepth to the stored text", [](auto &s) { s.sessionBitDepth = QStringLiteral("24"); },
         [](auto &s) { s.setSessionBitDepth(24); }, 0},
        {"setLoading(false) while not loading", {}, [](auto &s) { s.setLoading(false); }, 1},
        {"setChangedSession(false)", {}, [](auto &s) { s.setChangedSession(false); }, 1},
        {"setIsBatchRecalling(false)", {}, [](auto &s) { s.setIsBatchRecalling(false); }, 1},
    });
}

TEST(SessionInfoNotifier, RateDepthAndReset) {
    SessionInfoNotifier info;
    info.setSessionSampleRate(44100);
    EXPECT_EQ(info.sessionSampleRate, 44100);
    // The kHz value follows from the rate: 44100 / 1000 = 44.1. It is compared with a tolerance
    // because 44.1 has no exact binary form.
    EXPECT_DOUBLE_EQ(info.sessionSampleRateKHz, 44.1);
    // The stored depth text is still empty, and the getter answers 0 for that.
    EXPECT_EQ(info.getSessionBitDepth(), 0) << "no depth known yet";
    info.setSessionBitDepth(32);
    EXPECT_EQ(info.sessionBitDepth, u"32");
    EXPECT_EQ(info.getSessionBitDepth(), 32);

    // Everything is moved off its default before the reset, so the checks below can tell a cleared
    // field from a kept one. Rate and depth still hold 44100 and 32 from above.
    info.setSessionName(QStringLiteral("Song"));
    info.setSessionPath(QStringLiteral("/s/Song.ptx"));
    info.setSessionPathForCheck(QStringLiteral("/s/Song.ptx"));
    info.setLoading(true);
    info.setChangedSession(true);
    info.setIsBatchRecalling(true);
    test::NotifyCount heard(info);
    info.resetValues();
    // The reset clears several fields but notifies once, so listeners don't hear a half-cleared
    // state.
    EXPECT_EQ(heard.count(), 1);
    EXPECT_FALSE(info.loading);
    EXPECT_TRUE(info.sessionName.isEmpty());
    EXPECT_TRUE(info.sessionPath.isEmpty());
    EXPECT_TRUE(info.sessionBitDepth.isEmpty());
    EXPECT_EQ(info.sessionSampleRate, 0);
    EXPECT_EQ(info.sessionSampleRateKHz, 0);
    EXPECT_EQ(info.sessionPathForCheck, u"/s/Song.ptx") << "the poll's last path stays";
    // These two flags were set to true above and survive the reset, unlike loading.
    EXPECT_TRUE(info.changedSession);
    EXPECT_TRUE(info.isBatchRecalling);
}

RouteOutput route(const char *name, const char *type) {
    return {QString::fromUtf8(name), QString::fromUtf8(type)};
}

TEST(RouteOutputNotifier, ImportOutputsAreUniqueByNameExportOnesByNameAndType) {
    RouteOutputNotifier routes;
    test::NotifyCount heard(routes);
    // The first import route is added and the second is dropped because the name Main is taken,
    // whatever its type. On the export side out and bus both stay and only the repeated bus is
    // dropped, so 1 + 2 = 3 notifications.
    routes.addRouteOutput(route("Main", "out"));
    routes.addRouteOutput(route("Main", "bus"));
    routes.addRouteExport(route("Main", "out"));
    routes.addRouteExport(route("Main", "bus"));
    routes.addRouteExport(route("Main", "bus"));
    EXPECT_EQ(heard.count(), 3) << "only the real additions notify";
    ASSERT_EQ(routes.routeOutputs.size(), 1u);
    ASSERT_EQ(routes.routeOutputsExport.size(), 2u);
}

TEST(RouteOutputNotifier, EntriesByTypeAndTheEmptyAnswerOfADaw) {
    RouteOutputNotifier routes;
    routes.addAllRouteOutputs({route("A", "out"), route("Drums", "bus"), route("B", "out")});
    const auto outs = routes.getRouteOutputNames();
    ASSERT_EQ(outs.size(), 2u);
    // Entries of one type come back in list order, with the bus between them skipped.
    EXPECT_EQ(outs[0].name, u"A");
    EXPECT_EQ(outs[1].name, u"B");
    ASSERT_EQ(routes.getRouteBusNames().size(), 1u);
    EXPECT_TRUE(routes.hasOuts());

    // This entry has type out, yet hasOuts answers false because of its name. An out entry being
    // present is therefore not enough.
    routes.addAllRouteOutputs({route("Active. missing value", "out")});
    EXPECT_FALSE(routes.hasOuts()) << "the display name is compared";
    routes.addAllRouteOutputs({});
    EXPECT_FALSE(routes.hasOuts());
}

TEST(FileNotifier, ListOperationsAndTheAddedCallback) {
    FileNotifier files;
    int added = 0;
    files.onFilesAdded = [&] { ++added; };
    test::NotifyCount heard(files);

    // An empty batch still notifies listeners but does not run onFilesAdded.
    files.addFiles({});
    EXPECT_EQ(heard.take(), 1);
    EXPECT_EQ(added, 0) << "nothing was added";

    // The batch mixes three kinds of file entry and holds kick.wav twice, once as ExtendedFile and
    // once as FileEntry. Nothing is merged on adding: four entries go in, and the removal below
    // takes out both kicks and leaves 2.
    files.addFiles({ExtendedFile::fromPath(QStringLiteral("/a/kick.wav")),
                    PickedFile{QStringLiteral("/a/snare.wav"), QStringLiteral("snare.wav")},
                    FileEntry{QStringLiteral("/a/kick.wav")}, FileEntry{QStringLiteral("/b/bass.wav")}});
    EXPECT_EQ(heard.take(), 1);
    EXPECT_EQ(added, 1);

    files.removeFile(ExtendedFile::fromPath(QStringLiteral("/a/kick.wav")));
    EXPECT_EQ(heard.take(), 1);
    ASSERT_EQ(files.files.size(), 2u) << "every file with that display path goes, whatever its kind";

    // The unknown path is skipped and doesn't stop the other one from being removed.
    files.removeFilesByPath({QStringLiteral("/a/snare.wav"), QStringLiteral("/nowhere.wav")});
    EXPECT_EQ(heard.take(), 1) << "one notification for the batch";
    ASSERT_EQ(files.files.size(), 1u);
    EXPECT_EQ(fileDisplayPath(files.files[0]), u"/b/bass.wav");

    files.resetFiles();
    EXPECT_TRUE(files.files.empty());
    // The list is already empty here, but clearFiles notifies all the same, so the two calls
    // together make 2.
    files.clearFiles();
    EXPECT_EQ(heard.take(), 2);
    EXPECT_EQ(added, 1);
}

TEST(FileNotifier, TheCallbackMayReplaceItselfWhileItRuns) {
    FileNotifier files;
    QStringList calls;
    files.onFilesAdded = [&] {
        calls << QStringLiteral("first");
        // Assigning to the member from inside its own callback would destroy the closure that is
        // still running if the store invoked the member directly. The new callback takes effect
        // from the next addFiles.
        files.onFilesAdded = [&] { calls << QStringLiteral("second"); };
    };
    files.addFiles({FileEntry{QStringLiteral("/a.wav")}});
    files.addFiles({FileEntry{QStringLiteral("/b.wav")}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// Fills in only name and path; the outcome stays pending and the track list empty until a test
// changes them.
ZeltaSessionImport importEntry(const char *name, const char *path) {
    return ZeltaSessionImport({.sessionName = QString::fromUtf8(name), .sessionPath = QString::fromUtf8(path)});
}

QStringList queueNames(const ImportSessionStateNotifier &queue) {
    QStringList names;
    for (const auto &entry : queue.sessions) {
        names << entry.sessionName;
    }
    return names;
}

TEST(SessionQueueNotifier, ASessionQueuedAgainTakesItsOldPlace) {
    ImportSessionStateNotifier queue;
    queue.addSession(importEntry("A", "/a.ptx"));
    queue.addSession(importEntry("B", "/b.ptx"));
    queue.addSession(importEntry("C", "/c.ptx"));
    test::NotifyCount heard(queue);
    // The path identifies a session, not the name. The entry for /b.ptx is replaced at index 1, so
    // A and C keep their places, and the replacement notifies once.
    queue.addSession(importEntry("B again", "/b.ptx"));
    EXPECT_EQ(heard.take(), 1);
    EXPECT_EQ(queueNames(queue), (QStringList{u"A"_s, u"B again"_s, u"C"_s}));
}

// What a queued import came to stays with its entry: the same work queued again is never
// imported twice, while changed work or a failed session goes back to pending. The same work is
// what the import does, whatever the list's view showed of it.
TEST(SessionQueueNotifier, AnImportQueuedAgainKeepsItsDoneMarkOnlyForTheSameWork) {
    using Outcome = ZeltaSessionImport::Outcome;
    using Change = std::function<void(ZeltaSessionImport &)>;
    // Builds a new entry with a new Instrument on every call. The queued entry and the one queued
    // again therefore share no track, so a change can't leak into the first, and equal work must
    // be recognised by content, not by pointer.
    const auto withTrack = [](const Change &change) {
        ZeltaSessionImport entry = importEntry("B", "/b.ptx");
        entry.data.tracks.push_back(Instrument::create({.color = 0xFFE53935,
                                                        .file = ExtendedFile{u"Kick.wav"_s, u"/stems/Kick.wav"_s},
                                                        .name = u"Kick"_s,
                                                        .oldName = u"Kick.wav"_s,
                                                        .type = u"Drums"_s}));
        if (change) {
            change(entry);
        }
        return entry;
    };
    // Relies on the single track that withTrack has already added; front() on an empty list would
    // be undefined.
    const auto track = [](ZeltaSessionImport &entry) -> Instrument & { return *entry.data.tracks.front(); };
    const struct {
        const char *name;
        // before is recorded on the queued entry, and after is what the entry must show once it is
        // queued again.
        Outcome before;
        Change change;
        Outcome after;
    } cases[] = {
        {"done, same tracks", Outcome::done, {}, Outcome::done},
        {"done, its card opened", Outcome::done, [&](auto &e) { track(e).isopened = true; }, Outcome::done},
        {"done, played with its waveform", Outcome::done,
         [&](auto &e) {
             track(e).isplaying = true;
             track(e).samples = {0.1, 0.4};
             track(e).position = 120.0;
         },
         Outcome::done},
        {"done, selected", Outcome::done,
         [&](auto &e) {
             // Selection is set through the field as well as the setter, and neither counts as
             // changed work.
             track(e).selected = true;
             track(e).setIsSelected(true);
         },
         Outcome::done},
        {"done, renamed", Outcome::done, [&](auto &e) { track(e).name = u"Snare"_s; }, Outcome::pending},
        {"done, another file", Outcome::done,
         [&](auto &e) { track(e).file = ExtendedFile{u"Kick.wav"_s, u"/mono/Kick.wav"_s}; }, Outcome::pending},
        {"done, another class", Outcome::done, [&](auto &e) { track(e).type = u"Bass"_s; }, Outcome::pending},
        {"done, another colour", Outcome::done, [&](auto &e) { track(e).color = 0xFF1E88E5; }, Outcome::pending},
        {"done, routed", Outcome::done,
         [&](auto &e) { track(e).outputRoute = RouteOutput{u"Drum Bus"_s, u"bus"_s}; }, Outcome::pending},
        {"done, strip silence on", Outcome::done, [](auto &e) { e.data.stripSilence = true; }, Outcome::pending},
        {"done, one more track", Outcome::done,
         [](auto &e) { e.data.tracks.push_back(Instrument::create({.name = u"Bass"_s})); }, Outcome::pending},
        {"failed, same tracks", Outcome::failed, {}, Outcome::pending},
        {"pending, same tracks", Outcome::pending, {}, Outcome::pending},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ImportSessionStateNotifier queue;
        // A stays in front as a bystander: its outcome must remain pending whatever happens to
        // /b.ptx.
        queue.addSession(importEntry("A", "/a.ptx"));
        queue.addSession(withTrack({}));
        // The order matters: the outcome is recorded by path, so the entry must be queued first.
        // Only a failed outcome carries a reason text.
        queue.recordOutcome(u"/b.ptx"_s, c.before, c.before == Outcome::failed ? u"gone"_s : QString());
        queue.addSession(withTrack(c.change));
        ASSERT_EQ(queue.sessions.size(), 2u);
        EXPECT_EQ(queue.sessions[1].outcome, c.after);
        // The text "gone" from the failed case must not outlive the return to pending.
        EXPECT_TRUE(queue.sessions[1].failure.isEmpty());
        EXPECT_EQ(queue.sessions[0].outcome, Outcome::pending);
    }
    // A session no longer queued is marked nowhere, and nobody is told.
    ImportSessionStateNotifier queue;
    queue.addSession(importEntry("A", "/a.ptx"));
    test::NotifyCount heard(queue);
    queue.recordOutcome(u"/gone.ptx"_s, Outcome::done);
    EXPECT_EQ(heard.count(), 0);
    EXPECT_EQ(queue.sessions[0].outcome, Outcome::pending);
}

TEST(SessionQueueNotifier, RemoveAtIgnoresIndexesOutsideTheQueue) {
    struct Case {
        int index;
        QStringList left;
        int notifications;
    };
    // With two entries the valid indexes are 0 and 1, so -1 and 2 are the nearest ones outside.
    // They leave the queue as it is and notify nobody.
    const Case cases[] = {
        {-1, {u"A"_s, u"B"_s}, 0},
        {2, {u"A"_s, u"B"_s}, 0},
        {0, {u"B"_s}, 1},
        {1, {u"A"_s}, 1},
    };
    for (const Case &c : cases) {
        ImportSessionStateNotifier queue;
        queue.addSession(importEntry("A", "/a.ptx"));
        queue.addSession(importEntry("B", "/b.ptx"));
        test::NotifyCount heard(queue);
        queue.removeAt(c.index);
        EXPECT_EQ(queueNames(queue), c.left) << "index " << c.index;
        EXPECT_EQ(heard.count(), c.notifications) << "index " << c.index;
    }
}

TEST(SessionQueueNotifier, TheExportQueueKeepsItsEntriesData) {
    ExportSessionStateNotifier queue;
    auto data = ExportDataModel::create();
    queue.addSession(ZeltaSessionExport({.data = data, .sessionName = u"A"_s, .sessionPath = u"/a.ptx"_s}));
    queue.addSession(
        ZeltaSessionExport({.data = ExportDataModel::create(), .sessionName = u"A2"_s, .sessionPath = u"/a.ptx"_s}));
    ASSERT_EQ(queue.sessions.size(), 1u);
    // The second entry has the same path and replaces the first, so the queue must now hold the
    // new entry's data. The first data object is kept in a local variable for this comparison.
    EXPECT_NE(queue.sessions[0].data, data);
    test::NotifyCount heard(queue);
    queue.clearSessions();
    EXPECT_TRUE(queue.sessions.empty());
    EXPECT_EQ(heard.count(), 1);
}

TEST(ImportStateFlowNotifier, PlainSettersAndReset) {
    runSetterCases<ImportStateFlowNotifier>({
        {"setClassifying(false) while clear", {}, [](auto &s) { s.setClassifying(false); }, 1},
        {"setConvertingToMono(true) while set", {}, [](auto &s) { s.setConvertingToMono(true); }, 1},
        {"resetValues", {}, [](auto &s) { s.resetValues(); }, 1},
    });
    // A new store starts with isConvertingToMono true, but resetValues sets it to false. A reset
    // store is therefore not the same as a new one.
    ImportStateFlowNotifier flow;
    flow.setClassifying(true);
    flow.resetValues();
    EXPECT_FALSE(flow.isClassifying);
    EXPECT_FALSE(flow.isConvertingToMono);
}

} // namespace
} // namespace kavrin
