// The Pro Tools import engine against ptsl-sim: 64 and 500 files into an empty session and 64 into
// one of 500 tracks, each run beside a loop that sends the very same PTSL requests and does nothing
// else. The gap between the two is the engine's own cost (grouping, chunking, the store's renames,
// reading the answers, the palette scripts, which run in-process here) on top of the protocol.
// Each iteration runs both, in turns, so that both see the same load; the counters give the
// replay's median time beside the engine's and their ratio.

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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace kavrin;
using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// 4 classes x 2 routes x 2 types, the files spread evenly over the 16 groups (4 each of 64); the
// files come in fours of one stem (.L, .R, _2, _3), so a group holding a left/right pair goes in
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

    explicit Files(int count) {
        for (int i = 0; i < count; ++i) {
            const int group = i * 16 / count;
            const int classIndex = group / 4;
            const int route = (group / 2) % 2;
            const int type = group % 2;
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

const Files &files(int count) {
    static std::map<int, std::unique_ptr<Files>> made;
    auto &entry = made[count];
    if (!entry) {
        entry = std::make_unique<Files>(count);
    }
    return *entry;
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

void fillStores(ProviderContainer &providers, const Files &files) {
    std::vector<InstrumentClass> classes;
    for (int c = 0; c < 4; ++c) {
        const QString id = u"class%1"_s.arg(c);
        classes.push_back(InstrumentClass(
            {.color = 0xFF3F7FBF, .id = id, .types = {{id + u"a"_s, id + u" A"_s}, {id + u"b"_s, id + u" B"_s}}, .name = id}));
    }
    providers.read(instrumentProvider)->setInstrumentClasses(classes);
    auto store = providers.read(instrumentNotifierProvider);
    for (const Files::Entry &entry : files.entries) {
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
    EngineRun(int fileCount, int sessionTracks) : sim(sessionOf(sessionTracks)) {
        scripts.on(u"osascript"_s);
        repository = PTSLRepository::create(std::make_shared<PtslClient>(sim.address(), ptslClock),
                                            PtslImportServices{clock, scripts, u"http://localhost:50123"_s});
        folders = RoutingFolders::create(scripts, notifications);
        fillStores(providers, files(fileCount));
        job.tracks = importJobTracks(providers.read(instrumentNotifierProvider)->tracks);
        job.classes = providers.read(instrumentProvider)->instruments;
    }

    std::vector<ImportFailure> run() {
        return kavrin::test::runTask(createCommandBatch(job, {repository, folders, {}, {}}), std::chrono::minutes(5))
            .failures;
    }

    kavrin::test::PtslSim sim;
    kavrin::test::FakeClock ptslClock{kavrin::test::FakeClock::Mode::manual};
    kavrin::test::FakeClock clock;
    kavrin::test::FakeProcessRunner scripts;
    UnavailableDesktopNotifications notifications;
    std::shared_ptr<PTSLRepository> repository;
    std::shared_ptr<RoutingFolders> folders;
    ProviderContainer providers{std::make_shared<MemoryPreferences>()};
    ImportJob job;
};

// What the engine sent, recorded once per case.
const std::vector<Json> &recordedRequests(int fileCount, int sessionTracks) {
    static std::map<std::pair<int, int>, std::vector<Json>> recorded;
    auto &requests = recorded[{fileCount, sessionTracks}];
    if (requests.empty()) {
        EngineRun run(fileCount, sessionTracks);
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

// Wall time, and this process's processor time (the client's threads included, the sim's not):
// the latter is what the engine adds on its own, and the load of the machine hardly moves it.
struct Took {
    double wallMs = 0;
    double cpuMs = 0;
};

double cpuMillis() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

class Measure {
public:
    Took took() const {
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_).count(),
                cpuMillis() - cpu_};
    }

private:
    std::chrono::steady_clock::time_point wall_ = std::chrono::steady_clock::now();
    double cpu_ = cpuMillis();
};

Took engineRun(int fileCount, int sessionTracks) {
    EngineRun run(fileCount, sessionTracks);
    const Measure measure;
    const std::vector<ImportFailure> failures = run.run();
    const Took took = measure.took();
    if (!failures.empty()) {
        throw std::runtime_error("the engine's run had failures");
    }
    return took;
}

Took replayRun(int sessionTracks, const std::vector<Json> &requests) {
    kavrin::test::PtslSim sim(sessionOf(sessionTracks));
    kavrin::test::FakeClock ptslClock{kavrin::test::FakeClock::Mode::manual};
    auto client = std::make_shared<PtslClient>(sim.address(), ptslClock);
    const Measure measure;
    kavrin::test::runTask(replay(client, requests), std::chrono::minutes(5));
    return measure.took();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Args: files, tracks already in the session. The time is the engine's; "replay_ms" is the plain
// replay's median beside the engine's ("engine_ms") and "ratio" the one over the other; the
// "cpu" counters are the same for this process's processor time.
void BM_ImportEngine(benchmark::State &state) {
    const int fileCount = int(state.range(0));
    const int sessionTracks = int(state.range(1));
    const std::vector<Json> &requests = recordedRequests(fileCount, sessionTracks);
    std::vector<Took> engine;
    std::vector<Took> replayed;
    for (auto _ : state) {
        // Turn about, so that neither side always runs on a machine the other just warmed.
        if (engine.size() % 2 == 0) {
            engine.push_back(engineRun(fileCount, sessionTracks));
            replayed.push_back(replayRun(sessionTracks, requests));
        } else {
            replayed.push_back(replayRun(sessionTracks, requests));
            engine.push_back(engineRun(fileCount, sessionTracks));
        }
        state.SetIterationTime(engine.back().wallMs / 1000.0);
    }
    const auto medianOf = [](const std::vector<Took> &runs, double Took::*field) {
        std::vector<double> values;
        for (const Took &run : runs) {
            values.push_back(run.*field);
        }
        return median(std::move(values));
    };
    const double engineMs = medianOf(engine, &Took::wallMs);
    const double replayMs = medianOf(replayed, &Took::wallMs);
    const double engineCpuMs = medianOf(engine, &Took::cpuMs);
    const double replayCpuMs = medianOf(replayed, &Took::cpuMs);
    state.counters["engine_ms"] = engineMs;
    state.counters["replay_ms"] = replayMs;
    state.counters["ratio"] = engineMs / replayMs;
    state.counters["engine_cpu_ms"] = engineCpuMs;
    state.counters["replay_cpu_ms"] = replayCpuMs;
    state.counters["cpu_ratio"] = engineCpuMs / replayCpuMs;
    state.counters["ptsl_requests"] = double(requests.size());
    // The machine is shared: the figures mean little without the load they were taken at.
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) {
        state.counters["load_1m"] = load[0];
    }
}

BENCHMARK(BM_ImportEngine)
    ->ArgNames({"files", "session_tracks"})
    ->Args({64, 0})
    ->Args({500, 0})
    ->Args({64, 500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->UseManualTime();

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
