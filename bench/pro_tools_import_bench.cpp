// The Pro Tools import engine against ptsl-sim: 64 files into an empty session and into one of
// 500 tracks, beside a loop that sends the very same PTSL requests and does nothing else. The gap
// between the two is the engine's own cost (grouping, chunking, the store's renames, the palette
// scripts, which run in-process here) on top of the protocol.

#include "engines/daw/protools/pro_tools_import_engine.h"
#include "engines/repositories/ptsl_repository.h"
#include "fake_clock.h"
#include "fake_process_runner.h"
#include "platform/desktop_notifications.h"
#include "ptsl/ptsl.pb.h"
#include "ptsl_sim.h"
#include "run_task.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kavrin;
using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

constexpr int kFiles = 64;

// 4 classes x 2 routes x 2 types x 4 files; each group holds a left/right pair, so it goes in
// two chunks.
struct Files {
    QTemporaryDir dir;
    struct Entry {
        QString path;
        QString fileName;
        int classIndex;
        int route;
        int type;
    };
    std::vector<Entry> entries;

    Files() {
        for (int i = 0; i < kFiles; ++i) {
            const int classIndex = i / 16;
            const int route = (i / 8) % 2;
            const int type = (i / 4) % 2;
            const int n = i % 4;
            const QString base = u"Stem%1"_s.arg(i / 4, 2, 10, QChar(u'0'));
            const QString fileName = n == 0 ? base + u".L.wav"_s : n == 1 ? base + u".R.wav"_s
                                                                          : base + u"_%1.wav"_s.arg(n);
            const QString path = dir.filePath(fileName);
            QFile(path).open(QIODevice::WriteOnly);
            entries.push_back({path, fileName, classIndex, route, type});
        }
    }
};

Files &files() {
    static Files made;
    return made;
}

Json sessionOf(int trackCount) {
    Json tracks = Json::array();
    for (int i = 1; i <= trackCount; ++i) {
        // A few of the wanted names are taken, so those tracks are made unique and renamed.
        tracks.push_back(kavrin::test::simTrack(i <= 16 ? u"Stem%1_2"_s.arg(i - 1, 2, 10, QChar(u'0')).toStdString()
                                                        : "Take " + std::to_string(i)));
    }
    return Json{{"session", {{"name", "Song"}, {"path", "/Sessions/Song/Song.ptx"}}}, {"tracks", tracks}};
}

void fillStores(ProviderContainer &providers) {
    std::vector<InstrumentClass> classes;
    for (int c = 0; c < 4; ++c) {
        const QString id = u"class%1"_s.arg(c);
        classes.push_back(InstrumentClass(
            {.color = 0xFF3F7FBF, .id = id, .types = {{id + u"a"_s, id + u" A"_s}, {id + u"b"_s, id + u" B"_s}}, .name = id}));
    }
    providers.read(instrumentProvider)->setInstrumentClasses(classes);
    auto store = providers.read(instrumentNotifierProvider);
    for (const Files::Entry &entry : files().entries) {
        const QString id = u"class%1"_s.arg(entry.classIndex);
        auto track = Instrument::create({.color = 0xFF3F7FBF,
                                         .file = ExtendedFile::fromPath(entry.path),
                                         .name = entry.fileName.chopped(4),
                                         .oldName = entry.fileName,
                                         .type = id});
        track->nameText = track->name;
        track->instrumentType = id + (entry.type == 0 ? u"a"_s : u"b"_s);
        track->outputRoute = RouteOutput{u"Bus %1"_s.arg(entry.route + 1), u"bus"_s};
        store->addInstrument(track);
    }
}

struct EngineRun {
    explicit EngineRun(int sessionTracks) : sim(sessionOf(sessionTracks)) {
        scripts.on(u"osascript"_s);
        repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock),
                                            PtslImportServices{clock, scripts, u"http://localhost:50123"_s});
        folders = RoutingFolders::create(scripts, notifications);
        fillStores(providers);
    }

    std::vector<ImportFailure> run() {
        return kavrin::test::runTask(createCommandBatch(providers, repository, folders), std::chrono::minutes(5));
    }

    kavrin::test::PtslSim sim;
    kavrin::test::FakeClock ptslClock{kavrin::test::FakeClock::Mode::manual};
    kavrin::test::FakeClock clock;
    kavrin::test::FakeProcessRunner scripts;
    UnavailableDesktopNotifications notifications;
    std::shared_ptr<PTSLRepository> repository;
    std::shared_ptr<RoutingFolders> folders;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
};

// What the engine sent, recorded once per session size.
const std::vector<Json> &recordedRequests(int sessionTracks) {
    static std::map<int, std::vector<Json>> recorded;
    auto &requests = recorded[sessionTracks];
    if (requests.empty()) {
        EngineRun run(sessionTracks);
        if (!run.run().empty()) {
            throw std::runtime_error("the recording run had failures");
        }
        requests = run.sim.requests();
    }
    return requests;
}

QCoro::Task<> replay(std::shared_ptr<PtslClient> client, const std::vector<Json> &requests) {
    for (const Json &request : requests) {
        const auto command = ptsl::CommandId(request["command_id"].get<int>());
        if (command == ptsl::CommandId::RegisterConnection) {
            co_await client->connect();
            continue;
        }
        const std::string body = request["body"].get<std::string>();
        co_await client->send(client->makeRequest(command, body.empty() ? std::nullopt : std::optional(body)));
    }
}

void BM_ImportEngine(benchmark::State &state) {
    const int sessionTracks = int(state.range(0));
    const std::size_t requestCount = recordedRequests(sessionTracks).size();
    for (auto _ : state) {
        state.PauseTiming();
        auto run = std::make_unique<EngineRun>(sessionTracks);
        state.ResumeTiming();
        benchmark::DoNotOptimize(run->run());
        state.PauseTiming();
        run.reset();
        state.ResumeTiming();
    }
    state.counters["ptsl_requests_per_file"] = double(requestCount) / kFiles;
}

void BM_ReplayedRequests(benchmark::State &state) {
    const int sessionTracks = int(state.range(0));
    const std::vector<Json> &requests = recordedRequests(sessionTracks);
    for (auto _ : state) {
        state.PauseTiming();
        auto sim = std::make_unique<kavrin::test::PtslSim>(sessionOf(sessionTracks));
        kavrin::test::FakeClock ptslClock{kavrin::test::FakeClock::Mode::manual};
        auto client = std::make_shared<PtslClient>(sim->address(), ptslClock);
        state.ResumeTiming();
        kavrin::test::runTask(replay(client, requests), std::chrono::minutes(5));
        state.PauseTiming();
        client.reset();
        sim.reset();
        state.ResumeTiming();
    }
    state.counters["ptsl_requests"] = double(requests.size());
}

BENCHMARK(BM_ImportEngine)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_ReplayedRequests)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    // The engine's and the client's coroutines resume on the event loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
