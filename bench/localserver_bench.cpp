// The local server's audio endpoints over real HTTP on loopback, against files generated here.

#include "base/config/companion_secret.h"
#include "local_server.h"
#include "wave_peaks.h"
#include "stem_classifier.h"

#include <httplib.h>
#include <sndfile.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace kavrin::localserver;

constexpr int kRate = 48000;

// Writes `seconds` of 24-bit stereo: a slow sweep with a little noise, or silence.
void writeStem(const std::string &path, int seconds, bool silent) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> chunk(static_cast<std::size_t>(kRate) * 2);
    std::uint32_t noise = 12345;
    for (int second = 0; second < seconds; ++second) {
        for (std::size_t i = 0; i < chunk.size(); i += 2) {
            noise = noise * 1664525U + 1013904223U;
            const float jitter = static_cast<float>(noise >> 8) / 16777216.0F - 0.5F;
            const auto t = static_cast<float>(second * kRate + static_cast<int>(i / 2));
            const float value = silent ? 0.0F : 0.6F * std::sin(t * 0.01F) + 0.05F * jitter;
            chunk[i] = value;
            chunk[i + 1] = -value * 0.8F;
        }
        sf_writef_float(file, chunk.data(), kRate);
    }
    sf_close(file);
}

// Bumps the modification time so the server's peak cache counts the file as new.
void touch(const std::string &path, long stamp) {
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct Fixture {
    QTemporaryDir folder;
    std::string longFile;
    std::vector<std::string> stems;
    std::unique_ptr<LocalServer> server;
    std::thread serving;
    int port = 0;
    // The user's secret, of this run's own, which every request carries.
    std::string secret = kavrin::loadCompanionSecret(folder.filePath(QStringLiteral("secret/companion-secret")).toStdString());

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", port);
        client.set_default_headers({{std::string(kavrin::kCompanionSecretHeader), secret}});
        return client;
    }

    Fixture() {
        longFile = folder.filePath(QStringLiteral("ten minutes.wav")).toStdString();
        writeStem(longFile, 600, false);
        for (int i = 0; i < 64; ++i) {
            const std::string path = folder.filePath(QStringLiteral("Song_Stem_%1_Kick.wav").arg(i)).toStdString();
            // One stem in eight is digital silence, which has to be read to its end.
            writeStem(path, 20, i % 8 == 7);
            stems.push_back(path);
        }
        ServerOptions options;
        options.port = 0;
        options.logRequests = false;
        options.secret = secret;
        server = std::make_unique<LocalServer>(options, makeInputBackend(""));
        port = server->bind();
        serving = std::thread([this] { server->serve(); });
    }
    ~Fixture() {
        server->stop();
        serving.join();
    }
};

Fixture &fixture() {
    static Fixture instance;
    return instance;
}

std::string query(const std::string &path) {
    return httplib::detail::encode_query_param(path);
}

long maxRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The yardstick: one plain libsndfile decode of the file, 32768 frames a read.
void plainDecode(const std::string &path) {
    thread_local std::vector<float> buffer(32768 * 2);
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    sf_count_t total = 0;
    while (const sf_count_t got = sf_readf_float(file, buffer.data(), 32768)) {
        total += got;
    }
    sf_close(file);
    benchmark::DoNotOptimize(total);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainDecodeTenMinutes(benchmark::State &state) {
    const std::string &path = fixture().longFile;
    for (auto _ : state) {
        plainDecode(path);
    }
}
BENCHMARK(BM_PlainDecodeTenMinutes)->Unit(benchmark::kMillisecond);

// The server's decode alone (the plain decode plus the per-block peaks), each beside a plain decode
// of its own: `ratio` is their quotient.
void BM_SummarisePeaksTenMinutes(benchmark::State &state) {
    const std::string &path = fixture().longFile;
    double summarySeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(summarisePeaks(path));
        const double took = secondsSince(start);
        summarySeconds += took;
        state.SetIterationTime(took);
        start = std::chrono::steady_clock::now();
        plainDecode(path);
        plainSeconds += secondsSince(start);
    }
    state.counters["plain_s"] = plainSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = summarySeconds / plainSeconds;
}
BENCHMARK(BM_SummarisePeaksTenMinutes)->UseManualTime()->Unit(benchmark::kMillisecond);

// What a track card costs: /wave with 1000, then 10000, then 30000 points, on a file not yet
// cached, each time beside one plain decode of the file: `ratio` is the three calls against the
// plain decodes, `first_s` the first call alone.
void BM_WaveThreeCallsTenMinutes(benchmark::State &state) {
    Fixture &f = fixture();
    httplib::Client client = f.client();
    long stamp = 1'000'000;
    double waveSeconds = 0;
    double firstSeconds = 0;
    double plainSeconds = 0;
    for (auto _ : state) {
        touch(f.longFile, ++stamp);
        const auto start = std::chrono::steady_clock::now();
        for (const int points : {1000, 10000, 30000}) {
            const auto result = client.Get("/wave?filename=" + query(f.longFile) + "&num_points=" + std::to_string(points));
            if (!result || result->status != 200) {
                state.SkipWithError("the /wave request failed");
                return;
            }
            if (points == 1000) {
                firstSeconds += secondsSince(start);
            }
        }
        const double took = secondsSince(start);
        waveSeconds += took;
        state.SetIterationTime(took);
        const auto plainStart = std::chrono::steady_clock::now();
        plainDecode(f.longFile);
        plainSeconds += secondsSince(plainStart);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["first_s"] = firstSeconds / runs;
    state.counters["plain_s"] = plainSeconds / runs;
    state.counters["ratio"] = waveSeconds / plainSeconds;
    state.counters["max_rss_MB"] = static_cast<double>(maxRssMb());
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(f.longFile)) / 1e6;
}
BENCHMARK(BM_WaveThreeCallsTenMinutes)->UseManualTime()->Unit(benchmark::kMillisecond);

// 200 clients asking at once for the peaks of one ten-minute file not yet cached: one decode, and
// every answer the same.
void BM_Wave200ParallelTenMinutes(benchmark::State &state) {
    Fixture &f = fixture();
    long stamp = 2'000'000;
    const std::string target = "/wave?filename=" + query(f.longFile) + "&num_points=10000";
    for (auto _ : state) {
        state.PauseTiming();
        touch(f.longFile, ++stamp);
        std::vector<std::string> bodies(200);
        state.ResumeTiming();
        std::vector<std::thread> clients;
        for (std::string &body : bodies) {
            clients.emplace_back([&f, &target, &body] {
                httplib::Client client = f.client();
                client.set_read_timeout(60, 0);
                if (const auto result = client.Get(target); result && result->status == 200) {
                    body = result->body;
                }
            });
        }
        for (std::thread &client : clients) {
            client.join();
        }
        if (bodies.front().empty() || std::count(bodies.begin(), bodies.end(), bodies.front()) != 200) {
            state.SkipWithError("the answers differ or failed");
            return;
        }
    }
}
BENCHMARK(BM_Wave200ParallelTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime();

// Classification of a session's drop: 64 stems of 20 s, one after the other.
void BM_Instrument64Stems(benchmark::State &state) {
    Fixture &f = fixture();
    httplib::Client client = f.client();
    for (auto _ : state) {
        for (const std::string &stem : f.stems) {
            const auto result = client.Get("/instrument?filename=" + query(stem) + "&repetition=song");
            if (!result || result->status != 200) {
                state.SkipWithError("the /instrument request failed");
                return;
            }
        }
    }
}
BENCHMARK(BM_Instrument64Stems)->Unit(benchmark::kMillisecond);

// The name matching alone, per file.
void BM_ClassifyStemName(benchmark::State &state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(classifyStem("/Users/me/Sessions/My Song/My Song_LeadVox_Double_02_L.wav", "my song"));
    }
}
BENCHMARK(BM_ClassifyStemName)->Unit(benchmark::kMicrosecond);

// Names of every kind the classifier reads, from plain words to short forms no table spells,
// misspellings and words run together (the slowest paths), each counted as one item.
void BM_ClassifyVariedStemNames(benchmark::State &state) {
    static constexpr std::array names{
        "Kick In.wav",           "SnrBtm_02.wav",          "OH_L_Coles.wav",        "Bass DI.wav",
        "Moog Bass.wav",         "EGtr_Crunch_SM57.wav",   "Acoustic Bass.wav",     "Rhodes_DI_St.wav",
        "LdVox_Comp_v3.wav",     "BGVs Harm Hi.wav",       "Vln I Spicc.wav",       "Cor Anglais.wav",
        "Guitarra Eléctrica.wav", "Violoncelli.wav",       "Djembe.wav",            "TR-909 Kit.wav",
        "DX Stem 5.1.wav",       "Instrumental_Master.wav", "snaretop.wav",          "Trmpt 2.wav",
        "Glockensp.wav",         "Take 12.wav",            "Marshall Cap.wav",      "Audio 1_04.wav",
        "Trumept 2.wav",         "backingvocalhigh.wav",   "Podcast_Ep12_Host.wav", "Guitar Swells.wav",
    };
    for (auto _ : state) {
        for (const char *name : names) {
            benchmark::DoNotOptimize(classifyStem(name, ""));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(names.size()));
}
BENCHMARK(BM_ClassifyVariedStemNames)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {
// Long names of 250 bytes in the shapes that cost most: known words run together (the splitter's
// pieces), words in camelCase, letters that spell nothing (the misspelling and short-form readers),
// the same with digits, short forms and misspellings by the dozen, and words in other scripts
// (Han characters, which ICU reads slowest, with blanks and without). Beside them, in the same run, the everyday name above as the
// baseline: `ratio` is a long name's time over the everyday name's.
std::string longName(int shape) {
    static constexpr std::array<std::string_view, 9> pieces{
        "leadvocaldoublebackingvocalhighelectricguitarrightsnaretopmicdrumroommono",
        "LeadVocalDoubleBackingVocalHighElectricGuitarRightSnareTopMicDrumRoomMono",
        "qwrtzpsdfghjklxcvbnmzqwrtplkjhgfdsxcvbnmwqrtzpsdfghjklmnbvcxzqwrtpsdfgh",
        "qwrtz1psdfg2hjklx3cvbnm4zqwrt5plkjh6gfdsx7cvbnm8wqrtz9psdfg0hjklm1nbvcx",
        "Trmp Gtrr Vlnn Snre Kcik Pnao Clrn Bsss Hrps Orgn Dums Voxx Flte Tmbr ",
        "Trumept Guiter Violinn Snaer Cymbel Pinao Celllo Marimab Xylophne ",
        "ギターボーカルドラムキーボードストリングスシンセ歌太鼓鍵盤보컬기타Гитара",
        "東京 大阪 山 川 日本 海 空 吉他 钢琴 二胡 ア イ ウ エ オ 가 나 다 ",
        "東京大阪山川日本海空東京大阪山川日本海空東京大阪山川日本海空",
    };
    std::string name;
    while (name.size() < 250) {
        name += pieces[static_cast<std::size_t>(shape)];
    }
    name.resize(250);
    return name + ".wav";
}

void BM_ClassifyLongStemName(benchmark::State &state) {
    const std::string name = longName(static_cast<int>(state.range(0)));
    const std::string everyday = "/Users/me/Sessions/My Song/My Song_LeadVox_Double_02_L.wav";
    constexpr int kRounds = 50;
    const auto timeOf = [](const std::string &file) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            benchmark::DoNotOptimize(classifyStem(file, "my song"));
        }
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kRounds;
    };
    double longTotal = 0;
    double everydayTotal = 0;
    for (auto _ : state) {
        longTotal += timeOf(name);
        everydayTotal += timeOf(everyday);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["us_per_long_name"] = longTotal / runs;
    state.counters["us_per_everyday_name"] = everydayTotal / runs;
    state.counters["ratio"] = longTotal / everydayTotal;
}
BENCHMARK(BM_ClassifyLongStemName)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);
} // namespace
