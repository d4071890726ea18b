/*
 * Drives ImportListModel without widgets: selection by press, renaming, undo, the bar's state and
 * the main button's flow. The fixture puts three tracks in the store, creates the model on the
 * same context, and tests then call the model by track key and read the outcome from the store.
 * Time moves when a test advances the manual clock, while the backend's refusals arrive through
 * the real event loop and have to be spun for. State shared through the providers, such as routing
 * and the session, is set by the tests directly.
 */
#include "features/import/internal/import_list_model.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/async/one_shot.h"
#include "engines/services/supabase_client.h"
#include "fake_clock.h"
#include "log_capture.h"
#include "platform/secret_store.h"
#include "run_task.h"
#include "state/file_notifier.h"
#include "state/instrument_class_notifier.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "state/session_info_notifier.h"
#include "ui/shell/app_context.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// The list's model over three tracks, time on a manual fake clock, and a backend that refuses
// every naming row (nothing listens on its port). No widget.
class ImportListModelTest : public ::testing::Test {
protected:
    // The clock, the backend and the tracks are in place before the model is created from the
    // context.
    ImportListModelTest() {
        context.clock = &clock;
        context.backend = &backend;
        // "Kick.wav" gives the name "Kick", while oldName keeps "Kick.wav"; the log line about a
        // refused naming row goes by the latter.
        for (const QString &file : {u"Kick.wav"_s, u"Snare.wav"_s, u"Bass.wav"_s}) {
            auto track = Instrument::create({.color = 0xFFAA3030,
                                             .file = ExtendedFile::fromPath(u"/stems/"_s + file),
                                             .name = file.section(u'.', 0, 0),
                                             .oldName = file,
                                             .type = u"drums"_s});
            track->nameText = track->name;
            track->processed = true;
            store->addInstrument(track);
            container.read(fileProvider)->addFiles({track->file});
        }
        model = ImportListModel::create(context);
        subscriptions.listen(model, [this] { ++notified; });
    }
    ~ImportListModelTest() override {
        // Every naming row the model sent has had its answer before the backend goes.
        EXPECT_TRUE(test::spinUntil([&] { return !model || model->namingRowsInFlight() == 0; }));
        subscriptions.clear();
        model.reset();
    }

    // at() throws when the index is out of range, so a wrong index fails the test instead of
    // reading past the tracks.
    quint64 key(int index) const { return store->tracks.at(std::size_t(index))->key; }
    // One character per track in list order: "xx." means the first two are selected. This reads
    // isSelected(), the list's selection; the plain `selected` field that other tests read is
    // rename mode.
    QString selectedRows() const {
        QString rows;
        for (const auto &track : store->tracks) {
            rows += track->isSelected() ? u'x' : u'.';
        }
        return rows;
    }
    QStringList names() const {
        QStringList all;
        for (const auto &track : store->tracks) {
            all << track->name;
        }
        return all;
    }

    // The folder is declared before the container so that it outlives the preferences kept in it.
    // The backend likewise follows the secrets and the clock it is given.
    QTemporaryDir folder;
    ProviderContainer container{std::make_shared<SettingsPreferences>(folder.filePath(u"preferences.ini"_s))};
    AppContext context{container};
    test::FakeClock clock{test::FakeClock::Mode::manual};
    MemorySecretStore secrets;
    SupabaseClient backend{SupabaseOptions{.url = u"http://127.0.0.1:9"_s, .anonKey = u"k"_s}, secrets, clock};
    std::shared_ptr<InstrumentNotifier> store = container.read(instrumentNotifierProvider);
    std::shared_ptr<ImportListModel> model;
    Subscriptions subscriptions;
    int notified = 0;
};

TEST_F(ImportListModelTest, APressHeldLongTogglesItsTrackAndItsReleaseThenDoesNothingMore) {
    // A hold of exactly longPressTime already counts as long; 100 ms is a tap.
    const struct {
        const char *name;
        std::chrono::milliseconds held;
        Qt::KeyboardModifiers modifiers;
        QString selected;
    } cases[] = {
        {"a short press is a tap: its track alone", 100ms, {}, u".x."_s},
        {"a long press adds its track", ImportListModel::longPressTime, {}, u"xx."_s},
        {"a long press's release with Cmd adds nothing more", ImportListModel::longPressTime, Qt::ControlModifier,
         u"xx."_s},
        {"a short press with Cmd adds its track", 100ms, Qt::ControlModifier, u"xx."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from "x..", which tells the outcomes apart: a tap leaves ".x.", adding
        // leaves "xx.". Were a long press's release with Cmd to toggle again, the result would
        // fall back to "x..".
        store->tracks[0]->setIsSelected(true);
        store->tracks[1]->setIsSelected(false);
        store->tracks[2]->setIsSelected(false);
        model->press(key(1));
        // Advancing the clock before the release lets the long press act while the button is still
        // down.
        clock.advance(c.held);
        model->release(key(1), c.modifiers);
        EXPECT_EQ(selectedRows(), c.selected);
        // A long press still waiting when its release came never acts later.
        clock.advance(ImportListModel::longPressTime);
        EXPECT_EQ(selectedRows(), c.selected);
    }
}

TEST_F(ImportListModelTest, RenamingCommitsWalksAndCancelsAndARefusedNamingRowOnlyLogs) {
    test::LogCapture log;
    model->startRename(key(0));
    EXPECT_TRUE(store->tracks[0]->selected);

    // Tab: the typed name is the track's and the next track is alone in rename mode.
    EXPECT_EQ(model->commitAndMove(key(0), u"Kick In"_s, 1), key(1));
    EXPECT_EQ(names(), (QStringList{u"Kick In"_s, u"Snare"_s, u"Bass"_s}));
    EXPECT_FALSE(store->tracks[0]->selected);
    EXPECT_TRUE(store->tracks[1]->selected);

    // Shift+Tab past the top: no next track, and the renamed one leaves rename mode.
    model->startRename(key(0));
    // Moving up from the first track finds no neighbour, but the typed name is still committed, as
    // the list of names further down shows.
    EXPECT_EQ(model->commitAndMove(key(0), u"Kick Out"_s, -1), std::nullopt);
    EXPECT_FALSE(store->tracks[0]->selected);

    // Escape drops what was typed.
    model->startRename(key(2));
    // nameText is what the field holds while typing and name is what was committed; cancelling
    // puts the second back into the first.
    store->tracks[2]->nameText = u"Typed"_s;
    EXPECT_TRUE(model->cancelRename(key(2)));
    EXPECT_EQ(store->tracks[2]->nameText, u"Bass"_s);
    EXPECT_FALSE(model->cancelRename(key(2))) << "no longer in rename mode";

    // Enter; the backend refuses every row, which the log says, and the names stand.
    model->startRename(key(2));
    EXPECT_TRUE(model->commitRename(key(2), u"Sub"_s));
    EXPECT_EQ(names(), (QStringList{u"Kick Out"_s, u"Snare"_s, u"Sub"_s}));
    // A key that belongs to no track is refused with false and leaves the names as they are.
    EXPECT_FALSE(model->commitRename(9999, u"Nobody"_s));
    // The refusal comes after commitRename has returned, so both the count in flight and the log
    // line are waited for. The names are then compared again to show that a refused row does not
    // roll a rename back.
    ASSERT_TRUE(test::spinUntil([&] { return model->namingRowsInFlight() == 0 && log.contains(u"Naming row for Bass.wav not saved"_s); }));
    EXPECT_EQ(names(), (QStringList{u"Kick Out"_s, u"Snare"_s, u"Sub"_s}));
}

TEST_F(ImportListModelTest, UndoWaitsForTheRenameToEndAndATapOnEmptySpaceEndsIt) {
    model->startRename(key(0));
    // This committed rename is the step that undo should later take back.
    EXPECT_TRUE(model->commitRename(key(0), u"Kick In"_s));
    model->startRename(key(1));
    store->tracks[1]->nameText = u"Half typed"_s;
    // Track 1 is in rename mode, so this undo must leave the committed name of track 0 alone.
    model->undo();
    EXPECT_EQ(store->tracks[0]->name, u"Kick In"_s) << "Cmd+Z is the field's own while a track is renamed";

    // Ending the rename this way drops the half-typed text, as Escape does, and clears the
    // selection too.
    model->tapEmptySpace();
    EXPECT_FALSE(store->tracks[1]->selected);
    EXPECT_EQ(store->tracks[1]->nameText, u"Snare"_s);
    EXPECT_EQ(selectedRows(), u"..."_s);
    // The same call now works, since no track is being renamed: "Kick In" goes back to "Kick".
    model->undo();
    EXPECT_EQ(store->tracks[0]->name, u"Kick"_s);

    model->selectAll();
    EXPECT_EQ(selectedRows(), u"xxx"_s);
}

TEST_F(ImportListModelTest, TheBarFollowsTheListAndTheFlowFlags) {
    container.read(sessionInfoProvider)->setSessionName(u"Song"_s);
    const ImportListModel::Bar idle = model->bar(false, false);
    EXPECT_TRUE(idle.shown);
    EXPECT_TRUE(idle.buttons.addToQueueShown);
    EXPECT_TRUE(idle.buttons.addToQueueEnabled);
    EXPECT_EQ(idle.buttons.main.action, MainButtonAction::importOrRouting);

    const ImportListModel::Bar classifying = model->bar(true, false);
    EXPECT_FALSE(classifying.buttons.addToQueueEnabled);
    // The expected status is computed with importBarStatus from the same flags, so the test ties
    // the bar to that function and not to a wording.
    EXPECT_EQ(classifying.status, importBarStatus(true, false, store->tracks, 3));

    container.read(routeOutputProvider)->setRoutingActive(true);
    EXPECT_FALSE(model->bar(false, false).buttons.addToQueueShown) << "routing has no queue";

    // The constructor filled two stores, the tracks and the files; the bar is hidden once both are
    // empty.
    store->clearInstruments();
    container.read(fileProvider)->clearFiles();
    EXPECT_FALSE(model->bar(false, false).shown);
}

// With routing on, the main button reads the missing outputs, then leads to the routing page,
// holding the bar until the step is let go; a press meanwhile, or while the flow is busy, leads
// nowhere.
TEST_F(ImportListModelTest, TheMainButtonLeadsToTheRoutingPageOneActionAtATime) {
    container.read(routeOutputProvider)->setRoutingActive(true);
    int reads = 0;
    // `reads` counts the calls and the throw makes the read fail, so one lambda shows both that
    // the outputs were asked for and that a failure does not stop the step.
    context.getOutputs = [&reads](QWidget *) -> QCoro::Task<> {
        ++reads;
        throw Failure(u"Pro Tools is not running"_s);
    };
    ImportListModel::MainStep step = test::runTask(model->runMain(false));
    EXPECT_EQ(step.next, ImportListModel::Next::routingPage) << "a failed read still opens the page";
    EXPECT_EQ(reads, 1);
    // `step` still holds the bar here, so a second press gets nothing.
    EXPECT_EQ(test::runTask(model->runMain(false)).next, ImportListModel::Next::nothing);
    // Letting go of the hold leaves the flags below as the one reason for a refusal.
    step.hold.reset();

    // Classifying and loading are read from the providers, while converting is passed to runMain
    // as its argument.
    const struct {
        const char *name;
        bool classifying;
        bool converting;
        bool loading;
    } busy[] = {{"classifying", true, false, false}, {"converting", false, true, false}, {"session loading", false, false, true}};
    for (const auto &c : busy) {
        SCOPED_TRACE(c.name);
        // Both flags are written in every round, which also clears what the round before had set.
        container.read(importStateFlowProvider)->setClassifying(c.classifying);
        container.read(sessionInfoProvider)->setLoading(c.loading);
        EXPECT_EQ(test::runTask(model->runMain(c.converting)).next, ImportListModel::Next::nothing);
    }
    // Still the one read from the first press: a refused press does not even ask for the outputs.
    EXPECT_EQ(reads, 1);
}

// A model that goes while its main button waits ends that wait as called off, and reaches
// nothing of itself after.
TEST_F(ImportListModelTest, AModelThatGoesMidActionEndsItsFlowCalledOff) {
    container.read(routeOutputProvider)->setRoutingActive(true);
    OneShot<void> gate;
    // The closure is stored in the context, which outlives the model, so the gate it captured
    // stays valid for the suspended coroutine.
    context.getOutputs = [gate](QWidget *) -> QCoro::Task<> { co_await gate.wait(); };
    bool cancelled = false;
    bool ended = false;
    // The task and the flags are passed as parameters and not captured: the lambda is a temporary
    // that dies at the end of this statement, while parameters live in the coroutine's own frame.
    // The flags refer to locals, so the test must not return before `ended` is set, short of a
    // failure.
    startDetached([](QCoro::Task<ImportListModel::MainStep> running, bool &cancelled, bool &ended) -> QCoro::Task<> {
        try {
            co_await std::move(running);
        } catch (const CancelledError &) {
            cancelled = true;
        }
        ended = true;
    }(model->runMain(false), cancelled, ended));
    // Same order as in the destructor: the listener is dropped before the model it listens to.
    subscriptions.clear();
    model.reset();
    // Opened after the model has gone, so whatever still waits on the gate resumes without a model
    // behind it.
    gate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return ended; }));
    EXPECT_TRUE(cancelled);
}

} // namespace
} // namespace kavrin
