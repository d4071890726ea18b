/*
 * Runs the Logic import driver against two fake steps and recording notifications, then compares
 * the order of calls with a table of expected traces. Each case fills the instrument, routing and
 * import flow stores, builds the job from them, and runs the driver to its end. The fake steps and
 * the notifications write into one shared list, so the trace shows how notification and focus
 * calls interleave with the engine. The engine fake can also set the Stop or throw, which shows
 * what the driver still does after each.
 */
#include "features/import/logic_import_driver.h"

#include "engines/daw/import_groups.h"
#include "engines/daw/logic/logic_import_engine.h"
#include "features/kit/session_import_builder.h"
#include "log_capture.h"
#include "models/import/instrument.h"
#include "recording_notifications.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

const QString importing = u"Importing your audio files into Logic Pro"_s;

// The table fills these fields by position, and the three bools sit side by side, so swapping two
// of them would still compile and silently change the cases.
struct LogicCase {
    const char *name;
    std::vector<std::optional<QString>> classNames;
    int trackCount = 2;
    bool routing = false;
    bool stopDuringEngine = false;
    bool engineCantControlLogic = false;
    QStringList trace;
};

void PrintTo(const LogicCase &c, std::ostream *os) { *os << c.name; }

// The classes reach the engine with "others" appended unless it is already there: Drums and Bass
// give Drums|Bass|others, while others and Keys stay as they are. These strings use `importing`,
// so it has to be defined above them.
const LogicCase logicCases[] = {
    {"RoutingOff",
     {u"Drums"_s, u"Bass"_s},
     2,
     false,
     false,
     false,
     {u"create 1: Zelta! is"_s, u"show 1: "_s + importing, u"focusZelta"_s, u"engine Drums|Bass|others 2"_s,
      u"show 1: "_s + importing, u"focusZelta"_s, u"close 1"_s, u"focusZelta"_s}},
    {"RoutingOnOnlyFlashesItsNotification",
     {u"Drums"_s},
     2,
     true,
     false,
     false,
     {u"create 1: Zelta! is"_s, u"show 1: "_s + importing, u"focusZelta"_s, u"engine Drums|others 2"_s,
      u"show 1: "_s + importing, u"create 2: Zelta! is"_s, u"show 2: Routing your tracks in Logic Pro"_s,
      u"close 2"_s, u"focusZelta"_s, u"close 1"_s, u"focusZelta"_s}},
    {"StopDuringTheEngineEndsAfterItsNotification",
     {u"Drums"_s},
     2,
     true,
     true,
     false,
     {u"create 1: Zelta! is"_s, u"show 1: "_s + importing, u"focusZelta"_s, u"engine Drums|others 2"_s,
      u"show 1: "_s + importing, u"close 1"_s}},
    {"AnEmptyListStillGoesToTheEngine",
     {u"Drums"_s},
     0,
     false,
     false,
     false,
     {u"create 1: Zelta! is"_s, u"show 1: "_s + importing, u"focusZelta"_s, u"engine Drums|others 0"_s,
      u"show 1: "_s + importing, u"focusZelta"_s, u"close 1"_s, u"focusZelta"_s}},
    {"OthersIsNotAddedTwice",
     {u"others"_s, u"Keys"_s},
     1,
     false,
     false,
     false,
     {u"create 1: Zelta! is"_s, u"show 1: "_s + importing, u"focusZelta"_s, u"engine others|Keys 1"_s,
      u"show 1: "_s + importing, u"focusZelta"_s, u"close 1"_s, u"focusZelta"_s}},
    {"AClassWithoutANameGoesByItsId",
     {std::nullopt},
     1,
     false,
     false,
     false,
     {u"create 1: Zelta! is"_s, u"show 1: "_s + importing, u"focusZelta"_s, u"engine class0|others 1"_s,
      u"show 1: "_s + importing, u"focusZelta"_s, u"close 1"_s, u"focusZelta"_s}},
    {"ALogicThatCantBeControlledFailsTheRun",
     {u"Drums"_s},
     2,
     true,
     false,
     true,
     {u"create 1: Zelta! is"_s, u"show 1: "_s + importing, u"focusZelta"_s, u"engine Drums|others 2"_s}},
};

struct LogicDriverTraces : ::testing::TestWithParam<LogicCase> {
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    QStringList trace;
    // Holds a pointer to `trace`, so it is declared after it and destroyed before it.
    test::RecordingNotifications notifications{&trace};
};

TEST_P(LogicDriverTraces, FrameTheEngine) {
    const LogicCase &c = GetParam();
    std::vector<InstrumentClass> classes;
    for (std::size_t i = 0; i < c.classNames.size(); ++i) {
        classes.push_back(InstrumentClass({.id = u"class%1"_s.arg(i), .name = c.classNames[i]}));
    }
    // The stores must be filled before workspaceImportJob reads them below.
    providers.read(instrumentProvider)->setInstrumentClasses(classes);
    InstrumentNotifier::Tracks tracks;
    for (int i = 0; i < c.trackCount; ++i) {
        tracks.push_back(Instrument::create({.name = u"Track %1"_s.arg(i), .type = u"Drums"_s}));
    }
    providers.read(instrumentNotifierProvider)->setInstruments(tracks);
    providers.read(routeOutputProvider)->setRoutingActive(c.routing);
    const auto flow = providers.read(importStateFlowProvider);
    // Set beforehand so that the check after the run proves the driver cleared it.
    flow->setClassifying(true);

    std::vector<ImportJobTrack> handedOver;
    LogicImportSteps steps{
        .focusZelta =
            [this]() -> QCoro::Task<> {
                trace << u"focusZelta"_s;
                co_return;
            },
        .addTrackInBatchLogic = [&](ImportJob given, ImportReportSink) -> QCoro::Task<ImportReport> {
            // Class names go in first and the track count second, so a class name in the table
            // must not itself contain a %2 marker.
            trace << u"engine %1 %2"_s.arg(importClassNames(given.classes).join(u'|')).arg(given.tracks.size());
            // Kept before the Stop and the throw, so the comparison below holds for those cases
            // too.
            handedOver = given.tracks;
            if (c.stopDuringEngine) {
                // The engine still returns normally, so the driver notices the Stop only
                // afterwards: it shows and closes notification 1 but skips routing and the last
                // focus calls.
                providers.read(importStopRequestedProvider)->setValue(true);
            }
            if (c.engineCantControlLogic) {
                throw LogicNotControllableError(u"macOS is blocking Zelta from controlling Logic Pro."_s);
            }
            co_return ImportReport{};
        },
    };

    test::LogCapture log;
    std::optional<QString> failure;
    try {
        test::runTask(runLogicImport(steps, providers, notifications, workspaceImportJob(providers), {}));
    } catch (const LogicNotControllableError &error) {
        // Only this error type is expected; another exception would escape and fail the test.
        failure = error.message();
    }

    EXPECT_EQ(trace, c.trace);
    EXPECT_EQ(handedOver, importJobTracks(tracks)) << "the workspace's tracks";
    EXPECT_FALSE(flow->isClassifying);
    EXPECT_TRUE(log.messages().contains(u"Instruments to import: %1"_s.arg(c.trackCount)));
    // A stopped run still logs this line, as its engine call returned; only the throwing case
    // lacks it.
    EXPECT_EQ(log.messages().contains(u"Tracks added"_s), !c.engineCantControlLogic);
    EXPECT_EQ(failure.has_value(), c.engineCantControlLogic);
}

// The case name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(LogicImportDriver, LogicDriverTraces, ::testing::ValuesIn(logicCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kavrin
