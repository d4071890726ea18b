#include "base/async/errors.h"
#include "engines/daw/automations/automations_factory.h"
#include "engines/repositories/local_server_repository.h"
#include "fake_clock.h"
#include "fake_tools.h"
#include "local_server_child.h"
#include "logic_fixtures.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "platform/desktop_notifications.h"
#include "print_bounce.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "standin_processes.h"
#include "state/preferences.h"
#include "state/providers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using PlainJson = nlohmann::json;

// The app's way to a Logic Pro print: the current DAW says "Logic Pro", the provider hands out
// Logic's automations, which read the selection of the project "Song" (fake-osascript playing
// Logic) and bounce it in the Mixer, the strip buttons going through the real local server.
struct LogicRoad {
    QTemporaryDir temp;
    QString folder = temp.path();
    test::FakeTools tools;
    test::StandInProcesses processes{tools.processEnvironment()};
    test::FakeClock clock;
    // The local server's call limits pass only when a test moves this clock.
    test::FakeClock httpClock{test::FakeClock::Mode::manual};
    UnavailableDesktopNotifications notifications;
    test::LocalServerChild server{test::LocalServerChild::Recording::on};
    AutomationsFactory factory{
        ProToolsAutomations::Services{clock, processes, notifications, test::unusedLoopbackAddress()},
        [] { return std::unique_ptr<LocalServerApi>(); },
        LogicAutomationsSettings{[this](HttpBounds bounds) {
                                     return std::make_unique<LocalServerRepository>(server.address(),
                                                                                    httpClock, bounds);
                                 },
                                 {}, {}}};
    ProviderContainer container{std::make_shared<MemoryPreferences>()};

    LogicRoad() { container.read(utilityStatesProvider)->currentDaw = Daw::logicpro; }

    // The rule of the bounce window's "Bounce" click, leaving `name` behind once.
    PlainJson bounceLeaves(const QString &name) const {
        return {{"tool", "osascript"},
                {"contains", "-- kavrin:startBounce"},
                {"times", 1},
                {"writeFiles", PlainJson::array({{{"path", (folder + u"/"_s + name).toStdString()}, {"bytes", 4096}}})}};
    }

    std::shared_ptr<ExportDataModel> session() const {
        auto model = ExportDataModel::create();
        model->baseFileName = u"Song"_s;
        model->location = LocationModel{false, folder};
        auto wav = MultipleAudioFormatModel::create();
        wav->audioFormat = AudioFormat::wav;
        wav->sampleRate = 48000;
        wav->bitDepth = 24;
        auto aiff = MultipleAudioFormatModel::create();
        aiff->audioFormat = AudioFormat::aiff;
        aiff->sampleRate = 44100;
        aiff->bitDepth = 16;
        model->multipleAudioFormats = {wav, aiff};
        return model;
    }

    // The print "Drums" of the tracks selected in Logic, as a user makes it before printing.
    static std::shared_ptr<PrintModel> drumsPrintOfTheSelection(Automations &automations) {
        PrintModel::Args args;
        args.name = u"Drums"_s;
        args.selected = true;
        args.tracks = test::runTask(automations.getSelectedTracks());
        return PrintModel::create(args);
    }

    // Joined by "|": a name here holds a comma.
    QStringList stripRequests() const { return test::stripRequests(server.recordedDaw(), u"|"_s); }
};

TEST(ExportRoad, LogicProPrintsATwoFormatPrintOfTheProjectsSelection) {
    LogicRoad road;
    road.tools.setRules(test::logicRulesWith(
        "song", PlainJson::array({road.bounceLeaves(u"Song_Drums.wav"_s), road.bounceLeaves(u"Song_Drums_44-1k@16.aif"_s)})));
    auto automations = automationsProvider.read(road.container, road.factory);

    const auto print = LogicRoad::drumsPrintOfTheSelection(*automations);
    test::bounceInto(*print, automations->bounceMix(PrintJob::of(*road.session(), *print), {}));

    EXPECT_EQ(print->paths, (std::vector<QString>{road.folder + u"/Song_Drums.wav"_s,
                                                  road.folder + u"/Song_Drums_44-1k@16.aif"_s}));
    const QString soloSelection = u"solo on Kick|Pads, Strings|Bass"_s;
    const QString clearSolo = u"solo off <all>"_s;
    EXPECT_EQ(road.stripRequests(), (QStringList{soloSelection, clearSolo, soloSelection, clearSolo}));
}

TEST(ExportRoad, LogicProBounceThatWritesNothingFailsThePrint) {
    LogicRoad road;
    road.tools.setRules(test::logicRules("song"));
    auto automations = automationsProvider.read(road.container, road.factory);

    const auto print = LogicRoad::drumsPrintOfTheSelection(*automations);
    try {
        test::bounceInto(*print, automations->bounceMix(PrintJob::of(*road.session(), *print), {}));
        FAIL() << "the print passed";
    } catch (const Failure &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  u"The bounce of print \"Drums\" did not produce a finished file "_s + road.folder +
                      u"/Song_Drums.wav"_s);
    }
    EXPECT_TRUE(print->paths.empty());
}

} // namespace
} // namespace kavrin
