/*
 * Checks the state a print leaves in the export view model, using a DAW whose bounce runs a step
 * written by the test. A bounce sets the state to preparing, asks the context for automations,
 * runs the step and ends in ready, failure or, when called off without a stop, idle. The rig
 * records each state the listener sees and each job the DAW was given, so tests can check the path
 * as well as the end. Steps that wait on a OneShot keep a bounce open while the test resets the
 * model or destroys the rig.
 */
#include "features/export/internal/export_view_model.h"

#include "base/async/one_shot.h"
#include "engines/daw/automations/automations.h"
#include "models/export/export_data_model.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "ui/shell/app_context.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

using BounceStep = std::function<QCoro::Task<>(CancellationToken)>;

// A DAW whose bounce does what the test says; it names itself in `bounced` when it runs.
class ScriptedBounce final : public Automations {
public:
    ScriptedBounce(QString daw, BounceStep step, QStringList *bounced)
        : daw_(std::move(daw)), step_(std::move(step)), bounced_(bounced) {}

    QCoro::Task<std::vector<TrackModel>> getSelectedTracks() override { co_return {}; }
    // The list is written before the first wait and not touched afterwards, so a bounce held in
    // its step can outlive the rig that owns the list.
    QCoro::Task<PrintResult> bounceMix(const PrintJob &job, CancellationToken stop) override {
        *bounced_ << daw_ + u' ' + job.name;
        co_await step_(stop);
        co_return PrintResult{};
    }

private:
    QString daw_;
    // Held by value: a coroutine lambda reads its captures from the closure object, which has to
    // live until the coroutine ends.
    BounceStep step_;
    QStringList *bounced_;
};

struct ViewModelRig {
    ViewModelRig() {
        // daw and step are read when the factory is called, so a test can change them between two
        // prints.
        context.automations = [this] { return std::make_unique<ScriptedBounce>(daw, step, &bounced); };
        listener = model->addListener([this] { seen << model->state().toString(); });
    }
    // The listener captures this rig, and a running bounce can keep the model alive after it, so
    // the listener must be taken off here.
    ~ViewModelRig() { model->removeListener(listener); }

    QCoro::Task<> bounce(CancellationToken stop = {}) {
        return ended(model->bounce(context, PrintJob::of(*ExportDataModel::create(), *print), stop));
    }
    // Static and given the task by value, so the waiting coroutine holds no pointer to the rig.
    // The result is dropped because the tests read the state.
    static QCoro::Task<> ended(QCoro::Task<PrintResult> bounce) { co_await std::move(bounce); }

    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    // Built from the container, so it has to be declared after it; members are created in this
    // order and destroyed in reverse.
    AppContext context{container};
    std::shared_ptr<ExportViewModel> model = ExportViewModel::create();
    std::shared_ptr<PrintModel> print = PrintModel::create({.name = u"Print 1"_s, .selected = true});
    QString daw = u"Pro Tools"_s;
    BounceStep step = [](CancellationToken) -> QCoro::Task<> { co_return; };
    QStringList bounced;
    QStringList seen;
    ChangeNotifier::ListenerId listener = 0;
};

TEST(ExportState, TextFormsEqualityAndHash) {
    const struct {
        ExportState state;
        const char *text;
    } forms[] = {
        {ExportState::idle(), "ExportState.idle()"},
        {ExportState::preparing(), "ExportState.preparing()"},
        {ExportState::ready(), "ExportState.ready()"},
        {ExportState::failure(u"Disk full"_s), "ExportState.failure(message: Disk full)"},
        {ExportState::failure({}), "ExportState.failure(message: )"},
    };
    for (const auto &form : forms) {
        EXPECT_EQ(form.state.toString(), QString::fromUtf8(form.text));
    }

    const struct {
        ExportState a;
        ExportState b;
        bool equal;
    } pairs[] = {
        {ExportState::failure(u"Disk full"_s), ExportState::failure(u"Disk full"_s), true},
        {ExportState::failure(u"Disk full"_s), ExportState::failure(u"disk full"_s), false},
        {ExportState::failure({}), ExportState::ready(), false},
        {ExportState::idle(), ExportState::idle(), true},
        {ExportState::idle(), ExportState::preparing(), false},
        {ExportState::ready(), ExportState::preparing(), false},
    };
    // Compared in both directions. The message counts with its case, and a failure without text is
    // still not ready.
    for (const auto &pair : pairs) {
        SCOPED_TRACE((pair.a.toString() + u" vs "_s + pair.b.toString()).toStdString());
        EXPECT_EQ(pair.a == pair.b, pair.equal);
        EXPECT_EQ(pair.b == pair.a, pair.equal);
        if (pair.equal) {
            // Equal states must hash alike under the same seed. Unequal ones are not checked,
            // since collisions are allowed.
            EXPECT_EQ(qHash(pair.a, 7), qHash(pair.b, 7));
        }
    }
    EXPECT_NE(std::optional<ExportState>(), ExportState::idle());

    QSet<ExportState> states{ExportState::ready(), ExportState::ready(), ExportState::failure(u"a"_s),
                             ExportState::failure(u"a"_s), ExportState::failure(u"b"_s), ExportState::idle()};
    // Six entries collapse to four: ready, failure a, failure b and idle.
    EXPECT_EQ(states.size(), 4);
}

TEST(ExportViewModel, StartsIdle) {
    ViewModelRig rig;
    EXPECT_EQ(rig.model->state(), ExportState::idle());
}

// Every way a DAW's bounce can end, and the state it leaves: only the state tells a failure.
TEST(ExportViewModel, EveryEndOfTheBounceBecomesAState) {
    const struct {
        const char *name;
        bool stopFirst;
        BounceStep step;
        ExportState end;
    } cases[] = {
        {"bounced", false, [](CancellationToken) -> QCoro::Task<> { co_return; }, ExportState::ready()},
        {"the DAW failed",
         false,
         [](CancellationToken) -> QCoro::Task<> {
             // The co_return after the throw is never reached, but it makes the lambda a
             // coroutine, so the exception is kept in the task and surfaces at the await.
             throw Failure(u"PTSL timeout after 3600s for command ExportMix"_s);
             co_return;
         },
         ExportState::failure(u"PTSL timeout after 3600s for command ExportMix"_s)},
        {"a failure without text",
         false,
         [](CancellationToken) -> QCoro::Task<> {
             // An exception of another type with empty text still ends as a failure, with an empty
             // message.
             throw std::runtime_error("");
             co_return;
         },
         ExportState::failure({})},
        {"returned early on a stop",
         true,
         [](CancellationToken stop) -> QCoro::Task<> {
             if (stop.isCancellationRequested()) {
                 co_return;
             }
             throw Failure(u"bounced although stopped"_s);
         },
         ExportState::ready()},
        {"called off at a wait after a stop",
         true,
         [](CancellationToken stop) -> QCoro::Task<> {
             // Throws because the stop was requested beforehand. A cancellation that follows a
             // stop ends in ready, just like an early return.
             stop.throwIfCancellationRequested();
             co_return;
         },
         ExportState::ready()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewModelRig rig;
        rig.step = c.step;
        CancellationSource stop;
        if (c.stopFirst) {
            stop.cancel();
        }
        // Failures do not leave the task here, so a caller has to read the state to learn of them.
        EXPECT_NO_THROW(test::runTask(rig.bounce(stop.token())));
        EXPECT_EQ(rig.model->state(), c.end);
        EXPECT_EQ(rig.seen, (QStringList{u"ExportState.preparing()"_s, c.end.toString()}));
        // The DAW is called even when the stop came first; obeying the token is left to the
        // bounce.
        EXPECT_EQ(rig.bounced, QStringList{u"Pro Tools Print 1"_s});
    }
}

// The owner went while the DAW bounced: nothing was printed and nothing failed.
TEST(ExportViewModel, WorkCalledOffBecauseItsOwnerWentIsNoFailure) {
    ViewModelRig rig;
    rig.step = [](CancellationToken) -> QCoro::Task<> {
        throw CancelledError(u"The connection to Pro Tools was closed while it was in use."_s);
        co_return;
    };
    // No stop was requested, so unlike the stopped cases above the cancellation reaches the caller
    // and the state goes back to idle.
    EXPECT_THROW(test::runTask(rig.bounce()), CancelledError);
    EXPECT_FALSE(rig.model->state().isFailure());
    EXPECT_EQ(rig.model->state(), ExportState::idle());
    EXPECT_EQ(rig.seen, (QStringList{u"ExportState.preparing()"_s, u"ExportState.idle()"_s}));
}

TEST(ExportViewModel, ARunWithoutAutomationsFailsThePrint) {
    ViewModelRig rig;
    // An empty factory must end as a failed print with some message, not as an exception to the
    // caller.
    rig.context.automations = nullptr;
    EXPECT_NO_THROW(test::runTask(rig.bounce()));
    EXPECT_TRUE(rig.model->state().isFailure());
    EXPECT_FALSE(rig.model->state().message().isEmpty());
}

TEST(ExportViewModel, TheAutomationsAreReadAnewForEveryPrint) {
    ViewModelRig rig;
    int reads = 0;
    rig.context.automations = [&] {
        ++reads;
        return std::make_unique<ScriptedBounce>(rig.daw, rig.step, &rig.bounced);
    };
    test::runTask(rig.bounce());
    // Changed between the prints: a view model that kept the first automations would bounce the
    // second print in Pro Tools.
    rig.daw = u"Logic Pro"_s;
    rig.print->name = u"Print 2"_s;
    test::runTask(rig.bounce());
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(rig.bounced, (QStringList{u"Pro Tools Print 1"_s, u"Logic Pro Print 2"_s}));
}

// The printing page may reset while a bounce runs; the bounce's own end still lands afterwards.
TEST(ExportViewModel, AResetDuringTheBounceIsOverwrittenByItsEnd) {
    const struct {
        const char *name;
        bool fails;
        ExportState end;
    } cases[] = {
        {"bounced", false, ExportState::ready()},
        {"failed", true, ExportState::failure(u"Pro Tools quit"_s)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ViewModelRig rig;
        OneShot<void> release;
        // The step captures a copy of the OneShot; the copies share one state, so setValue() on
        // the test's own object releases the wait.
        rig.step = [release, fails = c.fails](CancellationToken) -> QCoro::Task<> {
            co_await release.wait();
            if (fails) {
                throw Failure(u"Pro Tools quit"_s);
            }
        };
        QCoro::Task<> running = rig.bounce();
        // The task runs up to its first wait as soon as it is called, so the state is already
        // preparing before anything awaits it.
        EXPECT_EQ(rig.model->state(), ExportState::preparing());
        rig.model->reset();
        EXPECT_EQ(rig.model->state(), ExportState::idle());
        release.setValue();
        test::runTask(std::move(running));
        EXPECT_EQ(rig.model->state(), c.end);
        rig.model->reset();
        EXPECT_EQ(rig.model->state(), ExportState::idle());
    }
}

// A bounce outlives the container that handed the model out: the model stays until it ends.
TEST(ExportViewModel, ARunningBounceKeepsItsModel) {
    OneShot<void> release;
    bool readyAtTheEnd = false;
    std::weak_ptr<ExportViewModel> held;
    std::optional<QCoro::Task<>> running;
    {
        auto rig = std::make_unique<ViewModelRig>();
        rig->step = [release](CancellationToken) -> QCoro::Task<> { co_await release.wait(); };
        // Captures a raw pointer on purpose: a shared one stored in the model's own listener would
        // keep the model alive for good and the last check would fail.
        rig->model->addListener([&readyAtTheEnd, model = rig->model.get()] {
            readyAtTheEnd = model->state() == ExportState::ready();
        });
        held = rig->model;
        running.emplace(rig->bounce());
    }
    // The rig, its container and its shared pointer are gone by now, so the suspended bounce is
    // what holds the model.
    ASSERT_FALSE(held.expired());
    release.setValue();
    test::runTask(std::move(*running));
    EXPECT_TRUE(readyAtTheEnd);
    // Once the bounce has ended, nothing may keep the model any longer.
    EXPECT_TRUE(held.expired());
}

} // namespace
} // namespace kavrin
