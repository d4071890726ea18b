// A user's drop of stems on the Import screen, offscreen, with the real local server as a child
// program: from the drop to the last track classified, against one plain libsndfile decode of every
// stem. Also the longest stall of the UI thread meanwhile and the requests the local server logged.
// The app's theme and style sheet are installed as at start-up: styled rows cost more to lay out.
// Two sessions: 64 one-minute stereo stems, and 500 five-second mono stems, where the cost per file
// shows. Stereo-to-mono is off, so kv plays no part.

#include "base/async/clock.h"
#include "bench_application.h"
#include "engines/daw/daw_services.h"
#include "engines/repositories/local_server_api_provider.h"
#include "engines/repositories/local_server_repository.h"
#include "fake_process_runner.h"
#include "features/import/home.h"
#include "local_server_child.h"
#include "import_screen_wiring.h"
#include "state/instrument_notifier.h"
#include "state/preferences.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"
#include "ui/theme/zelta_theme.h"

#include <sndfile.h>
#include <unistd.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kavrin;
using bench::ensureApplication;
using bench::threadCpuSeconds;
using namespace Qt::StringLiterals;
using Seconds = std::chrono::duration<double>;

// A delivery of stems: how many, how long, how many channels.
struct StemSet {
    int count;
    int seconds;
    int channels;
};
constexpr StemSet kSession{64, 60, 2};
constexpr StemSet kShortMono{500, 5, 1};

// Names as a studio delivers a session's stems.
const char *const kStemNames[] = {
    "Kick In",     "Kick Out",    "Snare Top",   "Snare Bottom", "Hi Hat",      "Tom 1",      "Tom 2",
    "Floor Tom",   "OH L",        "OH R",        "Room L",       "Room R",      "Bass DI",    "Bass Amp",
    "Synth Bass",  "Sub",         "Gtr L",       "Gtr R",        "Ac Gtr",      "EGtr Solo",  "Lead Gtr",
    "Keys L",      "Keys R",      "Pno L",       "Pno R",        "Rhodes",      "Wurli",      "Organ",
    "Syn Lead",    "Pad L",       "Pad R",       "Pluck",        "Arp",         "Stab",       "Strings L",
    "Strings R",   "Violin",      "Cello",       "Brass",        "Trumpet",     "Trombone",   "Sax",
    "Flute",       "Lead Vox",    "Lead Vox Dbl", "BGV 1",       "BGV 2",       "BGV 3",      "Choir",
    "Adlib",       "Shaker",      "Tambourine",  "Conga",        "Clap",        "Snap",       "Perc Loop",
    "FX Riser",    "FX Impact",   "Whoosh",      "Harp",         "Marimba",     "Glock",      "Vocal Chop",
    "Mix Print",
};
static_assert(std::size(kStemNames) == 64);

// Tones under a little noise, each channel its own. Every other stem is 48 kHz 24-bit, the rest
// 44.1 kHz 16-bit.
void writeStem(const std::string &path, int index, const StemSet &set) {
    const bool high = index % 2 == 0;
    SF_INFO info{};
    info.samplerate = high ? 48000 : 44100;
    info.channels = set.channels;
    info.format = SF_FORMAT_WAV | (high ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16);
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path);
    }
    const auto channels = static_cast<std::size_t>(set.channels);
    std::vector<float> chunk(static_cast<std::size_t>(info.samplerate) * channels);
    std::uint32_t noise = 12345U + static_cast<std::uint32_t>(index);
    const float left = 0.002F + 0.0005F * static_cast<float>(index % 64);
    for (int second = 0; second < set.seconds; ++second) {
        for (std::size_t i = 0; i < chunk.size(); i += channels) {
            noise = noise * 1664525U + 1013904223U;
            const float jitter = static_cast<float>(noise >> 8) / 16777216.0F - 0.5F;
            const auto t = static_cast<float>(second * info.samplerate + static_cast<int>(i / channels));
            chunk[i] = 0.5F * std::sin(t * left) + 0.05F * jitter;
            if (channels > 1) {
                chunk[i + 1] = 0.4F * std::sin(t * left * 1.5F) - 0.05F * jitter;
            }
        }
        sf_writef_float(file, chunk.data(), info.samplerate);
    }
    sf_close(file);
}

// Beyond 64 stems the names come round again with a take number.
struct Stems {
    QTemporaryDir folder;
    std::vector<QString> paths;

    explicit Stems(const StemSet &set) {
        for (int i = 0; i < set.count; ++i) {
            QString name = QString::fromLatin1(kStemNames[i % 64]);
            if (set.count > 64) {
                name += u' ' + QString::number(i / 64 + 1);
            }
            const QString path = folder.filePath(name + u".wav"_s);
            writeStem(path.toStdString(), i, set);
            paths.push_back(path);
        }
    }
};

// Written once per run, when its case first runs.
const Stems &stems(const StemSet &set) {
    if (set.count == kSession.count) {
        static const Stems session(kSession);
        return session;
    }
    static const Stems shortMono(kShortMono);
    return shortMono;
}

// One plain decode of the file to float samples, in chunks, as a reader that wants every sample.
void decodeOnce(const QString &path) {
    SF_INFO info{};
    SNDFILE *file = sf_open(path.toStdString().c_str(), SFM_READ, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    std::vector<float> chunk(65536 * static_cast<std::size_t>(info.channels));
    while (sf_readf_float(file, chunk.data(), 65536) > 0) {
        benchmark::DoNotOptimize(chunk.data());
    }
    sf_close(file);
}

Seconds sumOfPlainDecodes(const Stems &made) {
    Seconds total{0};
    for (const QString &path : made.paths) {
        const auto start = std::chrono::steady_clock::now();
        decodeOnce(path);
        total += std::chrono::steady_clock::now() - start;
    }
    return total;
}

// The app's resident memory now, in MB.
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The CPU time a process has used, in seconds: this one's, or a child's from /proc.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double childCpuSeconds(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name, which may hold spaces, start past its closing bracket.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0;
    long system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            user = std::stol(field);
        } else if (index == 15) {
            system = std::stol(field);
            break;
        }
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

std::size_t linesIn(const QString &path) {
    std::ifstream in(path.toStdString());
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        ++count;
    }
    return count;
}

// The run of the app as the start-up makes it, around the real local server; DAW detection finds
// no DAW (every process the screen starts fails), there is no backend and the analytics reach nothing.
struct ImportRun {
    explicit ImportRun(const QString &requestLog)
        : server(test::LocalServerChild::Recording::off, {u"--log"_s, requestLog}) {
        preferences->setValue(QString::fromLatin1(importSettingKey::isStereoMonoActive), false);
        preferences->setValue(u"isPreferencesSetTest"_s, true);
        context.endpoints.localServerPort = server.port();
        context.endpoints.secretFile = server.secret().path();
        context.endpoints.companionSecret = QByteArray::fromStdString(server.secret().secret());
        const CompanionAddress baseUrl = context.endpoints.localServer();
        providers.overrideWith<LocalServerApi>(localServerApiProvider,
                                               std::make_shared<LocalServerRepository>(baseUrl, systemClock()));
        providers.overrideWith(dawServicesProvider,
                               std::make_shared<DawServices>(DawServices{
                                   .clock = systemClock(),
                                   .processes = processes,
                                   .ptslAddress = u"127.0.0.1:1"_s,
                                   .localServerPort = server.port(),
                                   .makeLocalServer = [baseUrl](HttpBounds bounds) -> std::unique_ptr<LocalServerApi> {
                                       return std::make_unique<LocalServerRepository>(baseUrl, systemClock(), bounds);
                                   },
                                   .executablePath = QCoreApplication::applicationFilePath()}));
        context.clock = &systemClock();
        test::wireImportNeeds(context, standIns);
        providers.read(instrumentNotifierProvider)->setStereoMonoActive(false);
    }

    test::LocalServerChild server;
    test::FakeProcessRunner processes;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProviderContainer providers{preferences};
    AppContext context{providers};
    test::StandInServices standIns;
};

// The widget under the middle of the screen, or the first of its parents, that takes a drag of
// these files, as the window system would find it; none while the screen takes no drop.
QWidget *dropTarget(QWidget &screen, const QMimeData &files) {
    const QPoint middle = screen.rect().center();
    QWidget *under = screen.childAt(middle);
    for (QWidget *widget = under != nullptr ? under : &screen; widget != nullptr; widget = widget->parentWidget()) {
        const QPoint at = widget->mapFrom(&screen, middle);
        QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &enter);
        if (enter.isAccepted()) {
            return widget;
        }
        if (widget == &screen) {
            break;
        }
    }
    return nullptr;
}

void runEventsFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

bool everyTrackClassified(ProviderContainer &providers, std::size_t expected) {
    const auto files = providers.read(fileProvider);
    const auto store = providers.read(instrumentNotifierProvider);
    if (files->files.size() != expected || store->tracks.size() != expected ||
        providers.read(importStateFlowProvider)->isClassifying) {
        return false;
    }
    return std::all_of(store->tracks.begin(), store->tracks.end(), [](const auto &track) { return track->processed; });
}

void BM_DropOfStemsOnHome(benchmark::State &state, StemSet set) {
    ensureApplication();
    installZeltaTheme(*qApp, buildZeltaTheme());
    const Stems &made = stems(set);
    const std::size_t count = made.paths.size();
    for (auto _ : state) {
        const Seconds plain = sumOfPlainDecodes(made);

        QTemporaryDir logFolder;
        const QString requestLog = logFolder.filePath(u"requests.jsonl"_s);
        ImportRun run(requestLog);
        auto screen = std::make_unique<Home>(run.context);
        Home &home = *screen;
        home.resize(1280, 800);
        home.show();

        QMimeData files;
        QList<QUrl> urls;
        for (const QString &path : made.paths) {
            urls << QUrl::fromLocalFile(path);
        }
        files.setUrls(urls);

        // The screen takes drops once it is built; it is given a few seconds.
        QPointer<QWidget> target;
        QElapsedTimer waiting;
        waiting.start();
        while (!(target = dropTarget(home, files)) && waiting.elapsed() < 10000) {
            runEventsFor(std::chrono::milliseconds(50));
        }
        if (!target) {
            state.SkipWithError("the Import screen takes no drop: nothing was classified");
            break;
        }
        // A user drops on a window that is already on screen and painted: its first paint is
        // start-up's, not the drop's.
        while (home.windowHandle() != nullptr && !home.windowHandle()->isExposed() && waiting.elapsed() < 10000) {
            runEventsFor(std::chrono::milliseconds(10));
        }
        runEventsFor(std::chrono::milliseconds(500));
        const double residentBefore = residentMb();

        // The largest gap between the ticks of a 1 ms timer is the longest the UI thread was busy.
        // Beside it, the UI thread's own CPU time in that gap (the rest it waited for a core), and
        // the most CPU time it took between two ticks.
        QEventLoop loop;
        QElapsedTimer sinceTick;
        qint64 longestStall = 0;
        double longestStallCpu = 0;
        double longestBusy = 0;
        double cpuAtTick = 0;
        const auto tick = [&] {
            const qint64 gap = sinceTick.restart();
            const double cpu = threadCpuSeconds();
            const double busy = cpu - cpuAtTick;
            cpuAtTick = cpu;
            longestBusy = std::max(longestBusy, busy);
            if (gap > longestStall) {
                longestStall = gap;
                longestStallCpu = busy;
            }
        };
        bool done = false;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        ticks.setInterval(1);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            tick();
            if (everyTrackClassified(run.providers, count)) {
                done = true;
                loop.quit();
            }
        });
        QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);

        const double appCpuBefore = processCpuSeconds();
        const double serverCpuBefore = childCpuSeconds(run.server.pid());
        const auto dropped = std::chrono::steady_clock::now();
        sinceTick.start();
        cpuAtTick = threadCpuSeconds();
        const double uiCpuBefore = cpuAtTick;
        ticks.start();
        const QPoint at = target->mapFrom(&home, home.rect().center());
        QDropEvent drop(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        tick();
        loop.exec();
        const Seconds took = std::chrono::steady_clock::now() - dropped;
        ticks.stop();
        // Where the drop's CPU went: the UI thread, the app's other threads and the local server.
        const double uiCpu = threadCpuSeconds() - uiCpuBefore;
        const double appCpu = processCpuSeconds() - appCpuBefore;
        state.counters["cpu_ui_s"] = uiCpu;
        state.counters["cpu_app_other_s"] = appCpu - uiCpu;
        state.counters["cpu_server_s"] = childCpuSeconds(run.server.pid()) - serverCpuBefore;
        const std::size_t requestsByClassified = linesIn(requestLog);

        const auto store = run.providers.read(instrumentNotifierProvider);
        state.SetIterationTime(took.count());
        state.counters["plain_decodes_s"] = plain.count();
        state.counters["drop_to_classified_s"] = took.count();
        state.counters["ratio"] = took / plain;
        state.counters["longest_stall_ms"] = static_cast<double>(longestStall);
        state.counters["longest_stall_cpu_ms"] = longestStallCpu * 1000.0;
        state.counters["longest_busy_ms"] = longestBusy * 1000.0;
        state.counters["requests_by_classified"] = static_cast<double>(requestsByClassified);
        state.counters["tracks_classified"] = static_cast<double>(std::count_if(
            store->tracks.begin(), store->tracks.end(), [](const auto &track) { return track->processed; }));
        // Every request of the drop, the waveform fetches that go on after the classification
        // included: counted once the log has been still for a second.
        std::size_t requests = requestsByClassified;
        for (int second = 0; second < 60; ++second) {
            runEventsFor(std::chrono::seconds(1));
            const std::size_t now = linesIn(requestLog);
            if (now == requests) {
                break;
            }
            requests = now;
        }
        state.counters["requests"] = static_cast<double>(requests);
        // What the tracks hold once every waveform is in, against the screen before the drop.
        const double residentLoaded = residentMb();
        state.counters["rss_before_drop_mb"] = residentBefore;
        state.counters["rss_per_track_mb"] = (residentLoaded - residentBefore) / double(count);

        // The screen's detached work (the pass's report, the module notice after its 5 s wait)
        // still uses the run's stores for a moment after the screen has gone.
        screen.reset();
        runEventsFor(std::chrono::seconds(6));
        // The tracks stay in their store when the screen goes, as the user comes back to them.
        const double residentGone = residentMb();
        state.counters["rss_screen_gone_mb"] = residentGone;
        state.counters["rss_screen_gone_ratio"] = residentGone / residentBefore;
        run.providers.read(instrumentNotifierProvider)->clearInstruments();
        run.providers.read(fileProvider)->clearFiles();
        runEventsFor(std::chrono::milliseconds(200));
        state.counters["rss_list_cleared_ratio"] = residentMb() / residentBefore;
        if (!done) {
            state.SkipWithError("not every track was classified within five minutes");
        }
    }
}
BENCHMARK_CAPTURE(BM_DropOfStemsOnHome, session_64_one_minute_stereo, kSession)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_DropOfStemsOnHome, short_500_five_second_mono, kShortMono)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
