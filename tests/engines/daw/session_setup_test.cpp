/*
 * Exercises the wait that stores a Pro Tools session's name, path, sample rate and bit depth, and
 * the view model it reads through. setSession has the view model load, looks at what came back,
 * and either stores it or waits two seconds on the clock and loads again, with the loading flag up
 * the whole time. ProToolsReads feeds that loop from a list of answers and records states and
 * flags as it goes. The last tests use the view model the provider builds itself, against a
 * simulated PTSL server or an address where nothing listens.
 */
#include "engines/daw/session_setup.h"

#include "base/async/errors.h"
#include "engines/daw/daw_services.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/providers.h"
#include "state/session_info_notifier.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <variant>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using std::chrono::milliseconds;

// One read of Pro Tools: a map, or a failure of the read itself.
struct Answer {
    // No value stands for a read that throws. That differs from an empty object, which is a read
    // that worked and found no session.
    std::optional<Json> map;
    static Answer of(Json map) { return {std::move(map)}; }
    static Answer throws() { return {}; }
};

const Json songInfoAnswer = {
    {"session_name", "Song"}, {"session_path", "/Sessions/Song/Song.ptx"}, {"sample_rate", 48000}, {"bit_depth", 24}};

// A container whose view model reads Pro Tools from a list of answers, noting each state it takes
// and whether the loading flag was set at each read.
struct ProToolsReads {
    // Inside the initialiser's parentheses, and in the body, a bare answers is the parameter; the
    // member has to be reached through this->. The list must hold at least one answer, since
    // front() of an empty deque is undefined.
    explicit ProToolsReads(std::vector<Answer> answers) : answers(answers.begin(), answers.end()) {
        container.overrideWith(dawServicesProvider, services);
        // The read and the listener below both capture this, so a ProToolsReads has to stay where
        // it was built.
        model = std::make_shared<SessionSetupViewModel>([this]() -> QCoro::Task<Json> {
            loadingAtReads.push_back(session->loading);
            Answer next = this->answers.front();
            // The last answer is never taken off and so repeats without end. A list of one empty
            // object is thus a Pro Tools that never gets a session.
            if (this->answers.size() > 1) {
                this->answers.pop_front();
            }
            if (!next.map) {
                // Thrown inside the coroutine, the failure reaches the view model when it awaits
                // the task, not when it calls the function.
                throw Failure(u"PTSL read failed"_s);
            }
            co_return *next.map;
        });
        container.overrideWith(sessionSetupViewModelProvider, model);
        // The index of the state's variant is noted rather than the state itself, which makes a
        // whole run comparable with a plain list of numbers.
        model->addListener([this] { states.push_back(int(model->state().index())); });
    }

    std::deque<Answer> answers;
    test::FakeClock clock;
    test::FakeProcessRunner processes;
    std::shared_ptr<DawServices> services = std::make_shared<DawServices>(
        DawServices{.clock = clock, .processes = processes, .ptslAddress = test::unusedLoopbackAddress()});
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    std::shared_ptr<SessionInfoNotifier> session = container.read(sessionInfoProvider);
    // Filled in the constructor body, because its read function uses the members around it.
    std::shared_ptr<SessionSetupViewModel> model;
    std::vector<int> states;
    std::vector<bool> loadingAtReads;
};

// These three have to follow the order of the alternatives in the view model's state variant, as
// the listener stores index().
constexpr int stateLoading = 1;
constexpr int stateReady = 2;
constexpr int stateFailure = 3;

struct SetSessionCase {
    const char *name;
    std::vector<Answer> answers;
    std::vector<int> states;
    // Stored once the wait ends.
    QString name_;
    QString path;
    int sampleRate;
    QString bitDepth;
};

class SetSessionAnswers : public ::testing::TestWithParam<SetSessionCase> {};

// One attempt leaves two states, loading and then ready or failure, so half the number of states
// is the number of reads. NoPathYet has six states: three reads and two waits of two seconds, as
// nothing is waited for after the read that succeeds.
TEST_P(SetSessionAnswers, StoresTheFirstAnswerWithANameAndAPathTwoSecondsPerAttempt) {
    const SetSessionCase &c = GetParam();
    ProToolsReads setup(c.answers);
    test::runTask(setSession(setup.container));
    EXPECT_EQ(setup.states, c.states);
    const std::size_t attempts = c.states.size() / 2;
    EXPECT_EQ(setup.clock.delays(), std::vector<milliseconds>(attempts - 1, std::chrono::seconds(2)));
    // The flag is noted at the moment of each read, so this would catch it being dropped between
    // attempts.
    EXPECT_EQ(setup.loadingAtReads, std::vector<bool>(attempts, true));
    EXPECT_FALSE(setup.session->loading);
    EXPECT_EQ(setup.session->sessionName, c.name_);
    EXPECT_EQ(setup.session->sessionPath, c.path);
    EXPECT_EQ(setup.session->sessionSampleRate, c.sampleRate);
    EXPECT_EQ(setup.session->sessionBitDepth, c.bitDepth);
}

// An answer counts once name and path are both there as texts. A missing path, an empty object, a
// number for a name and a read that throws all lead to another attempt. The bit depth arrives as a
// number and is stored as text, 24 becoming "24". GoogleTest builds test names from the last
// argument, so the case names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetSessionAnswers,
    ::testing::Values(
        SetSessionCase{"NameAndPath", {Answer::of(songInfoAnswer)}, {stateLoading, stateReady},
                       u"Song"_s, u"/Sessions/Song/Song.ptx"_s, 48000, u"24"_s},
        // An empty text is a text.
        SetSessionCase{"EmptyTexts",
                       {Answer::of({{"session_name", ""}, {"session_path", ""}, {"sample_rate", 44100},
                                    {"bit_depth", 16}})},
                       {stateLoading, stateReady}, u""_s, u""_s, 44100, u"16"_s},
        SetSessionCase{"NoPathYet",
                       {Answer::of({{"session_name", "Song"}}), Answer::of(Json::object()), Answer::of(songInfoAnswer)},
                       {stateLoading, stateReady, stateLoading, stateReady, stateLoading, stateReady},
                       u"Song"_s, u"/Sessions/Song/Song.ptx"_s, 48000, u"24"_s},
        SetSessionCase{"ANameThatIsNoText",
                       {Answer::of({{"session_name", 7}, {"session_path", "/Sessions/7.ptx"}}), Answer::of(songInfoAnswer)},
                       {stateLoading, stateReady, stateLoading, stateReady}, u"Song"_s, u"/Sessions/Song/Song.ptx"_s, 48000, u"24"_s},
        SetSessionCase{"AThrowingRead", {Answer::throws(), Answer::of(songInfoAnswer)},
                       {stateLoading, stateFailure, stateLoading, stateReady}, u"Song"_s, u"/Sessions/Song/Song.ptx"_s, 48000, u"24"_s}),
    [](const ::testing::TestParamInfo<SetSessionCase> &info) { return info.param.name; });

// Name and path are stored before the rate is looked at. The text "48000" is not taken for a
// number: the failure leaves setSession, the name and path stay stored and the rate remains 0.
TEST(SetSession, ARateThatIsNoWholeNumberEndsTheWaitWithTheLoadingFlagClearedAndWhatWasStored) {
    ProToolsReads setup({Answer::of(
        {{"session_name", "Song"}, {"session_path", "/Sessions/Song.ptx"}, {"sample_rate", "48000"}, {"bit_depth", 24}})});
    EXPECT_THROW(test::runTask(setSession(setup.container)), Failure);
    EXPECT_FALSE(setup.session->loading);
    EXPECT_EQ(setup.session->sessionName, u"Song"_s);
    EXPECT_EQ(setup.session->sessionPath, u"/Sessions/Song.ptx"_s);
    EXPECT_EQ(setup.session->sessionSampleRate, 0);
}

TEST(SetSession, WaitsWithoutALimitWhileProToolsHasNoSession) {
    ProToolsReads setup({Answer::of(Json::object())});
    // The first 100 waits pass at once and the next one is held, which stops the otherwise endless
    // loop after 101 reads.
    setup.clock.holdAfter(100);
    bool ended = false;
    // The coroutine is started and not awaited; it runs up to the held wait and returns here. The
    // container and the flag are parameters, not captures, because the lambda is a temporary that
    // is gone after this statement while the coroutine is still suspended.
    [](ProviderContainer &container, bool &ended) -> QCoro::Task<> {
        co_await setSession(container);
        ended = true;
    }(setup.container, ended);
    EXPECT_FALSE(ended);
    EXPECT_EQ(setup.loadingAtReads.size(), 101u);
    EXPECT_TRUE(setup.session->loading);
    // Ready and not failure: an empty map is a read that worked.
    EXPECT_TRUE(std::holds_alternative<SessionSetupReady>(setup.model->state()));
}

// With a limit (the session poll's, the side read of an opening) a session that never comes back
// ends the wait once the limit has passed: nothing stored, the loading flag down.
TEST(SetSession, ALimitedWaitEndsOnceItsLimitHasPassed) {
    ProToolsReads setup({Answer::of(Json::object())});
    setup.session->setSessionName(u"Before"_s);
    // Starts as true so that the check below proves a false was returned.
    bool stored = true;
    EXPECT_NO_THROW(stored = test::runTask(setSession(setup.container, std::chrono::seconds(45))));
    EXPECT_FALSE(stored);
    EXPECT_FALSE(setup.session->loading);
    EXPECT_EQ(setup.session->sessionName, u"Before"_s);
    // Reads at 0, 2, ... 44 and 46 s: the limit is checked after each read.
    EXPECT_EQ(setup.loadingAtReads.size(), 24u);
    // After 22 waits 44 s have passed, still within the limit of 45; the 23rd brings it to 46 and
    // the read that follows is the last.
    EXPECT_EQ(setup.clock.delays(), std::vector<milliseconds>(23, std::chrono::seconds(2)));
}

// A read that stopped after the name gives no path, so the wait goes on instead of storing an
// empty one.
TEST(SessionSetupViewModel, AnswerKeepsOnlyTheTextsProToolsGave) {
    const Json partial = sessionInfoMap(ProToolsSessionInfo{.sessionName = u"Song"_s});
    EXPECT_EQ(partial.value("session_name", ""), "Song");
    EXPECT_FALSE(partial.contains("session_path"));
    // Without any field the result is an empty object and not null, the same value an unreachable
    // Pro Tools gives further down.
    EXPECT_EQ(sessionInfoMap(ProToolsSessionInfo{}), Json::object());
}

// The names PTSL uses are turned into numbers on the way: SR_96000 becomes 96000, and Bit32Float
// becomes 32 with the word Float lost.
TEST(SessionSetupViewModel, StartsIdleAndReadsProToolsOverItsOwnConnection) {
    const test::PtslSim sim({{"session",
                              {{"name", "Mix"}, {"path", "/Sessions/Mix/Mix.ptx"}, {"sample_rate", "SR_96000"},
                               {"bit_depth", "Bit32Float"}}}});
    // A manual clock, so that no limit passes by itself while the simulated server is answering
    // over a real connection.
    test::FakeClock clock{test::FakeClock::Mode::manual};
    test::FakeProcessRunner processes;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    container.overrideWith(dawServicesProvider, std::make_shared<DawServices>(DawServices{
                                                    .clock = clock, .processes = processes, .ptslAddress = sim.address()}));
    const auto model = container.read(sessionSetupViewModelProvider);
    EXPECT_TRUE(std::holds_alternative<SessionSetupIdle>(model->state()));
    test::runTask(model->loadProToolsSessionInfo());
    // This points into the model's own state, so it must not be used after another load has
    // replaced that state.
    const auto *ready = std::get_if<SessionSetupReady>(&model->state());
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->sessionInfo, Json({{"session_name", "Mix"}, {"session_path", "/Sessions/Mix/Mix.ptx"},
                                        {"sample_rate", 96000}, {"bit_depth", 32}}));
    // The same one for every caller of the run.
    EXPECT_EQ(container.read(sessionSetupViewModelProvider), model);
}

// An unreachable Pro Tools looks just like one without a session. setSession therefore keeps
// waiting for it as it does for an empty map.
TEST(SessionSetupViewModel, AProToolsThatCannotBeReachedIsReadyWithAnEmptyMap) {
    // Each limit passes at once.
    test::FakeClock clock;
    test::FakeProcessRunner processes;
    ProviderContainer container{std::make_shared<MemoryPreferences>()};
    container.overrideWith(dawServicesProvider,
                           std::make_shared<DawServices>(DawServices{
                               .clock = clock, .processes = processes, .ptslAddress = test::unusedLoopbackAddress()}));
    const auto model = container.read(sessionSetupViewModelProvider);
    test::runTask(model->loadProToolsSessionInfo());
    const auto *ready = std::get_if<SessionSetupReady>(&model->state());
    ASSERT_NE(ready, nullptr);
    EXPECT_EQ(ready->sessionInfo, Json::object());
}

} // namespace
} // namespace kavrin
