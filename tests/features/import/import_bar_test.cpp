#include "engines/daw/daw_detection.h"
#include "features/import/internal/import_bottom_bar.h"
#include "features/kit/session_import_builder.h"

#include "base/async/errors.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "state/session_queue_notifier.h"
#include "state/utility_states.h"
#include "ui/shell/app_context.h"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

TEST(ImportBar, MainButtonByTheFirstCaseThatHolds) {
    using A = MainButtonAction;
    // Inputs a row leaves out keep their defaults. In the expected state the first flag is true
    // just where the label is "Set routing outputs", and the second just where the action is not
    // none. The first row sets the precedence: with nothing processed, even an open session gives
    // a dead "Import". A session that is still loading also keeps that label instead of falling
    // through to "Next".
    const struct {
        const char *name;
        MainButtonInputs in;
        MainButtonState expected;
    } cases[] = {
        {"nothing processed, session open", {.anyProcessed = false, .sessionOpen = true},
         {u"Import"_s, false, false, A::none}},
        {"nothing processed, no session", {.anyProcessed = false}, {u"Import"_s, false, false, A::none}},
        {"open, routing on", {.anyProcessed = true, .sessionOpen = true, .routing = true},
         {u"Set routing outputs"_s, true, true, A::importOrRouting}},
        {"open, routing off", {.anyProcessed = true, .sessionOpen = true}, {u"Import"_s, false, true, A::importOrRouting}},
        {"open, classifying", {.anyProcessed = true, .sessionOpen = true, .isClassifying = true},
         {u"Import"_s, false, false, A::none}},
        {"open, routing on, converting", {.anyProcessed = true, .sessionOpen = true, .routing = true, .isConvertingToMono = true},
         {u"Set routing outputs"_s, true, false, A::none}},
        {"loading without a name", {.anyProcessed = true, .sessionLoading = true}, {u"Import"_s, false, false, A::none}},
        {"loading, routing on", {.anyProcessed = true, .sessionLoading = true, .routing = true},
         {u"Set routing outputs"_s, true, false, A::none}},
        {"no session", {.anyProcessed = true}, {u"Next"_s, false, true, A::sessionChooser}},
        {"no session, routing on", {.anyProcessed = true, .routing = true}, {u"Next"_s, false, true, A::sessionChooser}},
        {"no session, classifying", {.anyProcessed = true, .isClassifying = true}, {u"Next"_s, false, false, A::none}},
        {"no session, converting", {.anyProcessed = true, .isConvertingToMono = true}, {u"Next"_s, false, false, A::none}},
    };
    // A failed row doesn't stop the loop, so one run reports each wrong row by its name.
    for (const auto &c : cases) {
        EXPECT_EQ(mainButtonState(c.in), c.expected) << c.name;
    }

    // A session name can also carry a closed marker, so a non-empty name alone doesn't prove that
    // a session is open.
    for (const QString &closed : {QString(), u"@@@PROTOOLSCLOSED@@@"_s, u"@@@LOGICCLOSED@@@"_s}) {
        EXPECT_FALSE(isSessionOpen(closed)) << closed.toStdString();
    }
    EXPECT_TRUE(isSessionOpen(u"Song"_s));
}

TEST(ImportBar, AddToQueueNeedsEveryTrackProcessedAndBothPassesDone) {
    const auto track = [](bool processed) {
        auto made = Instrument::create({.name = u"t"_s});
        made->processed = processed;
        return made;
    };
    const InstrumentNotifier::Tracks done{track(true), track(true)};
    const InstrumentNotifier::Tracks oneLeft{track(true), track(false)};
    // The row without tracks matters because "every track is processed" holds trivially for an
    // empty list, yet the button must stay off. The last two rows reuse the finished tracks, so
    // only the running pass can turn the button off.
    const struct {
        const char *name;
        InstrumentNotifier::Tracks tracks;
        bool classifying;
        bool converting;
        bool enabled;
    } cases[] = {
        {"no track", {}, false, false, false},
        {"all processed", done, false, false, true},
        {"one still pending", oneLeft, false, false, false},
        {"classifying", done, true, false, false},
        {"converting", done, false, true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(addToQueueEnabled(c.tracks, c.classifying, c.converting), c.enabled) << c.name;
    }
}

TEST(ImportBar, TheQueuedDawFollowsTheRunningDawThenTheAppsOwn) {
    // A single running DAW wins over currentDaw, while both or none leave the choice to
    // currentDaw. An unset daw is a different case from none: with currentDaw at protools it still
    // gives logicpro.
    const struct {
        std::optional<RunningDaw> daw;
        Daw currentDaw;
        Daw expected;
    } cases[] = {
        {RunningDaw::proTools, Daw::logicpro, Daw::protools}, {RunningDaw::logic, Daw::protools, Daw::logicpro},
        {RunningDaw::both, Daw::protools, Daw::protools},     {RunningDaw::both, Daw::logicpro, Daw::logicpro},
        {RunningDaw::none, Daw::protools, Daw::protools},     {RunningDaw::none, Daw::logicpro, Daw::logicpro},
        {std::nullopt, Daw::protools, Daw::logicpro},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(queuedDaw(c.daw, c.currentDaw), c.expected)
            << runningDawCode(c.daw).toStdString() << " / " << enumName(c.currentDaw).toStdString();
    }
}

// The open session in the stores: two classified tracks, the switches and the import outputs.
class SessionImportBuilderTest : public ::testing::Test {
protected:
    SessionImportBuilderTest() {
        for (const QString &name : {u"Kick"_s, u"Lead Vox"_s}) {
            auto track = Instrument::create({.color = 0xFFE53935,
                                             .file = ExtendedFile::fromPath(u"/stems/"_s + name + u".wav"_s),
                                             .info = Json{{"is_silence", "False"}},
                                             .name = name,
                                             .oldName = name + u".wav"_s,
                                             .type = u"Drums"_s});
            // No classification runs in this fixture, so the result it would leave on a track is
            // set by hand.
            track->processed = true;
            track->samples = {0.5, 1.0};
            track->outputRoute = RouteOutput{u"Bus 1"_s, u"bus"_s};
            instruments->addInstrument(track);
        }
        // One switch is off and the other two are on, so an entry that mixed up strip silence with
        // routing or folder moves would fail the checks on its data.
        instruments->setStripSilenceActive(false);
        routes->setRoutingActive(true);
        routes->setMoveTracksToFolder(true);
        routes->addAllRouteOutputs({{u"Out 1-2"_s, u"out"_s}, {u"Bus 1"_s, u"bus"_s}});
        session->setSessionName(u"Song"_s);
        session->setSessionPath(u"/Sessions/Song.ptx"_s);
        // The captured this lives in the lambda object and not in the coroutine's frame, so the
        // lambda has to stay in context.sessions for as long as the task runs.
        context.sessions.getLogicProjectPath = [this]() -> QCoro::Task<> {
            ++logicPathReads;
            // What the list and the session become while the path is read.
            instruments->tracks[0]->name = u"Renamed meanwhile"_s;
            session->setSessionName(u"Song.logicx"_s);
            session->setSessionPath(u"/Projects/Song.logicx"_s);
            co_return;
        };
    }

    // Runs the whole queueing before it returns. The reference points into the queue's own list,
    // so read it only until the next queueAs or clearSessions.
    const ZeltaSessionImport &queueAs(std::optional<RunningDaw> daw, Daw currentDaw = Daw::protools) {
        utility->daw = daw;
        utility->currentDaw = currentDaw;
        test::runTask(queueSessionImport(context));
        EXPECT_FALSE(queue->sessions.empty());
        return queue->sessions.back();
    }

    // Members are built in the order they are declared: the container has to come first, because
    // the context and the notifiers below are made from it.
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    AppContext context{container};
    std::shared_ptr<InstrumentNotifier> instruments = container.read(instrumentNotifierProvider);
    std::shared_ptr<RouteOutputNotifier> routes = container.read(routeOutputProvider);
    std::shared_ptr<SessionInfoNotifier> session = container.read(sessionInfoProvider);
    std::shared_ptr<UtilityStates> utility = container.read(utilityStatesProvider);
    std::shared_ptr<ImportSessionStateNotifier> queue = container.read(importSessionStateProvider);
    int logicPathReads = 0;
};

TEST_F(SessionImportBuilderTest, TheEntryIsASnapshotTheListNeverReaches) {
    const ZeltaSessionImport &entry = queueAs(RunningDaw::proTools);
    EXPECT_EQ(logicPathReads, 0);
    EXPECT_EQ(entry.daw, Daw::protools);
    EXPECT_EQ(entry.sessionName, u"Song"_s);
    EXPECT_EQ(entry.sessionPath, u"/Sessions/Song.ptx"_s);
    EXPECT_EQ(entry.data.path, u"/Sessions/Song.ptx"_s);
    EXPECT_EQ(entry.data.fileName, u"Song"_s);
    EXPECT_EQ(entry.data.name, u"Song"_s);
    EXPECT_FALSE(entry.data.stripSilence);
    EXPECT_TRUE(entry.data.routing);
    EXPECT_TRUE(entry.data.moveTracks);

    // Edits of the list after queueing: names, classes, routes, selection, order, outputs.
    const auto kick = instruments->tracks[0];
    // An entry that shared its tracks with the list would now show "Kick In" and "Bass" instead of
    // "Kick" and "Drums".
    kick->name = u"Kick In"_s;
    kick->type = u"Bass"_s;
    kick->outputRoute = RouteOutput{u"Out 3"_s, u"out"_s};
    kick->setIsSelected(true);
    // Drops the kick from the list and leaves only "Lead Vox", which the second queueing below
    // relies on to tell its snapshot from the first.
    instruments->setInstruments({instruments->tracks[1]});
    routes->routeOutputs[0].name = u"Renamed out"_s;

    ASSERT_EQ(entry.data.tracks.size(), 2u);
    const Instrument &queued = *entry.data.tracks[0];
    // The queued track is an instrument of its own with a new key, not a second handle on the one
    // in the list.
    EXPECT_NE(queued.key, kick->key);
    EXPECT_EQ(queued.name, u"Kick"_s);
    EXPECT_EQ(queued.type, u"Drums"_s);
    EXPECT_EQ(queued.outputRoute->name, u"Bus 1"_s);
    EXPECT_FALSE(queued.isSelected());
    EXPECT_EQ(queued.samples, (WavePeaks{0.5, 1.0}));
    EXPECT_EQ(entry.data.tracks[1]->name, u"Lead Vox"_s);
    ASSERT_EQ(entry.routeOutputs.size(), 2u);
    EXPECT_EQ(entry.routeOutputs[0].name, u"Out 1-2"_s);
    EXPECT_EQ(entry.routeOutputs[1].type.value_or(QString()), u"bus"_s);

    // Queued again under the same path: the new snapshot takes the old one's place.
    queueAs(RunningDaw::proTools);
    // The session path is still /Sessions/Song.ptx, so the queue holds one entry and not two, and
    // that entry has one track where the first had two.
    ASSERT_EQ(queue->sessions.size(), 1u);
    ASSERT_EQ(queue->sessions[0].data.tracks.size(), 1u);
    EXPECT_EQ(queue->sessions[0].data.tracks[0]->name, u"Lead Vox"_s);
}

// Logic Pro's project path is read again; the record keeps what it copied before that read and
// the entry is named as the session stands after it.
TEST_F(SessionImportBuilderTest, OnlyALogicProEntryReadsTheProjectPathFirst) {
    // The last row has no DAW running, yet it reads the path too: what counts is the DAW chosen
    // for the entry, here logicpro from currentDaw.
    const struct {
        std::optional<RunningDaw> daw;
        Daw currentDaw;
        Daw expected;
    } cases[] = {
        {RunningDaw::proTools, Daw::logicpro, Daw::protools},
        {RunningDaw::logic, Daw::protools, Daw::logicpro},
        {RunningDaw::both, Daw::protools, Daw::protools},
        {RunningDaw::none, Daw::logicpro, Daw::logicpro},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(runningDawCode(c.daw).toStdString());
        // A Logic Pro case leaves the first track as "Renamed meanwhile" and the session as
        // Song.logicx, so the queue, the session, that name and the counter are put back before
        // each case.
        queue->clearSessions();
        session->setSessionName(u"Song"_s);
        session->setSessionPath(u"/Sessions/Song.ptx"_s);
        instruments->tracks[0]->name = u"Kick"_s;
        logicPathReads = 0;
        const ZeltaSessionImport &entry = queueAs(c.daw, c.currentDaw);
        const bool logic = c.expected == Daw::logicpro;
        EXPECT_EQ(entry.daw, c.expected);
        EXPECT_EQ(logicPathReads, logic ? 1 : 0);
        // For a Logic Pro case, data.path stays /Sessions/Song.ptx while sessionPath below becomes
        // /Projects/Song.logicx.
        EXPECT_EQ(entry.data.path, u"/Sessions/Song.ptx"_s);
        EXPECT_EQ(entry.data.name, u"Song"_s);
        EXPECT_EQ(entry.data.tracks[0]->name, u"Kick"_s);
        EXPECT_EQ(entry.sessionPath, logic ? u"/Projects/Song.logicx"_s : u"/Sessions/Song.ptx"_s);
        EXPECT_EQ(entry.sessionName, logic ? u"Song.logicx"_s : u"Song"_s);
    }
}

TEST_F(SessionImportBuilderTest, AFailedPathReadQueuesNothing) {
    context.sessions.getLogicProjectPath = []() -> QCoro::Task<> {
        throw Failure(u"Logic Pro went away"_s);
        // Never reached, but it makes the lambda a coroutine: the Failure is then kept in the task
        // and thrown where the task is awaited, not at the call.
        co_return;
    };
    utility->daw = RunningDaw::logic;
    // Calls queueSessionImport directly because queueAs expects an entry in the queue afterwards.
    // The Failure has to come out to the caller, and no half-built entry may stay behind.
    EXPECT_THROW(test::runTask(queueSessionImport(context)), Failure);
    EXPECT_TRUE(queue->sessions.empty());
}

} // namespace
} // namespace kavrin
