// The local server program under hostile and heavy local load, over real sockets on loopback. Each
// case starts its own server, so its memory high-water mark (VmHWM) belongs to that case alone. The
// audio is generated in a temporary folder (about 450 MB) and removed at the end.

#include "base/config/companion_secret.h"
#include "raw_http_client.h"

#include <httplib.h>
#include <sndfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

extern char **environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void writeSound(const std::string &path, int channels, int rate, std::int64_t frames,
                int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> chunk(static_cast<std::size_t>(4096) * static_cast<std::size_t>(channels));
    for (std::int64_t done = 0; done < frames;) {
        const std::int64_t count = std::min<std::int64_t>(4096, frames - done);
        for (std::int64_t f = 0; f < count; ++f) {
            const float value = 0.5F * std::sin(static_cast<float>(done + f) * 0.01F);
            for (int c = 0; c < channels; ++c) {
                chunk[static_cast<std::size_t>(f * channels + c)] = value;
            }
        }
        sf_writef_float(file, chunk.data(), count);
        done += count;
    }
    sf_close(file);
}

void touch(const std::string &path, long stamp) {
    const timespec times[2] = {{stamp, 0}, {stamp, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct Files {
    std::filesystem::path folder;
    std::string shortFile;
    std::string tenMinutes;
    std::vector<std::string> heavy;
    std::vector<std::string> songs; // two minutes each: a summary of full size, as a song's
    std::vector<std::string> manyChannels;
    std::vector<std::string> distinct;
    std::string notAudio;
    std::string eleven;   // a minute of 16-bit stereo, 11 MB
    std::string slowFile; // 64 GiB of AU silence, sparse: its decode runs into any budget

    Files() {
        char name[] = "/tmp/kavrin-load-XXXXXX";
        folder = ::mkdtemp(name);
        shortFile = (folder / "short.wav").string();
        writeSound(shortFile, 1, 8000, 8000);
        tenMinutes = (folder / "ten minutes.wav").string();
        writeSound(tenMinutes, 2, 48000, 48000LL * 600);
        for (int i = 0; i < 16; ++i) {
            heavy.push_back((folder / ("heavy " + std::to_string(i) + ".wav")).string());
            writeSound(heavy.back(), 2, 48000, 48000LL * 30);
        }
        for (int i = 0; i < 32; ++i) {
            songs.push_back((folder / ("song " + std::to_string(i) + ".wav")).string());
            writeSound(songs.back(), 1, 48000, 48000LL * 120, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        }
        for (int i = 0; i < 24; ++i) {
            manyChannels.push_back((folder / ("channels " + std::to_string(i) + ".wav")).string());
            writeSound(manyChannels.back(), 1024, 48000, 1000);
        }
        // Eight files of different lengths (so of different peaks), and one that isn't audio.
        for (int i = 0; i < 8; ++i) {
            distinct.push_back((folder / ("distinct " + std::to_string(i) + ".wav")).string());
            writeSound(distinct.back(), 1 + i % 2, 44100, 20000 + 7919LL * i);
        }
        notAudio = (folder / "notes.wav").string();
        std::ofstream(notAudio) << "these are notes, not audio\n";
        eleven = (folder / "eleven.wav").string();
        writeSound(eleven, 2, 48000, 48000LL * 60);
        // The AU header leaves the data size open, so the length comes from the file's size.
        slowFile = (folder / "slow.au").string();
        writeSound(slowFile, 2, 48000, 32, SF_FORMAT_AU | SF_FORMAT_PCM_16);
        {
            std::fstream au(slowFile, std::ios::in | std::ios::out | std::ios::binary);
            au.seekp(8);
            au.write("\xFF\xFF\xFF\xFF", 4);
        }
        std::filesystem::resize_file(slowFile, std::uintmax_t{64} << 30);
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

Files &files() {
    static Files instance;
    return instance;
}

// The user's secret of this run, in the run's own 0700 folder: the server is started with it and
// every request carries it.
const std::string &secretFile() {
    static const std::string path = (files().folder / "companion-secret").string();
    return path;
}

const std::string &secret() {
    static const std::string value = kavrin::loadCompanionSecret(secretFile());
    return value;
}

// The header line for a raw request.
std::string secretLine() { return std::string(kavrin::kCompanionSecretHeader) + ": " + secret() + "\r\n"; }

// A server program started with its standard output on a pipe, read up to its "listening on <port>"
// line; the rest of the output is the caller's to read or close.
struct Started {
    pid_t pid = 0;
    int port = 0;
    int output = -1;
};

Started startListening(std::vector<std::string> args) {
    int out[2];
    ::pipe(out);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char *> argv;
    for (std::string &arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    Started started;
    posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') {
        line += c;
    }
    started.port = std::atoi(line.substr(line.rfind(' ') + 1).c_str());
    started.output = out[0];
    return started;
}

// The real program, its standard output read away so that its request log never blocks it.
class ServerProcess {
public:
    explicit ServerProcess(std::vector<std::string> options = {}) {
        secret(); // made before the server looks for it
        std::vector<std::string> args{KAVRIN_LOCALSERVER_PATH, "--port", "0", "--secret-file", secretFile()};
        args.insert(args.end(), options.begin(), options.end());
        const Started started = startListening(std::move(args));
        pid_ = started.pid;
        port_ = started.port;
        drain_ = std::thread([fd = started.output] {
            char buffer[4096];
            while (::read(fd, buffer, sizeof(buffer)) > 0) {
            }
            ::close(fd);
        });
    }
    ~ServerProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        drain_.join();
    }

    int port() const { return port_; }

    // A field of /proc/<pid>/status in MB.
    double statusMb(const std::string &field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(in, line);) {
            if (line.rfind(field + ":", 0) == 0) {
                return std::atof(line.substr(field.size() + 1).c_str()) / 1024.0;
            }
        }
        return -1;
    }

    httplib::Client client() const {
        httplib::Client client("127.0.0.1", port_);
        client.set_default_headers({{std::string(kavrin::kCompanionSecretHeader), secret()}});
        client.set_connection_timeout(30, 0);
        client.set_read_timeout(60, 0);
        return client;
    }

private:
    pid_t pid_ = 0;
    int port_ = 0;
    std::thread drain_;
};

std::string waveTarget(const std::string &path, int points) {
    return "/wave?num_points=" + std::to_string(points) + "&filename=" + httplib::detail::encode_query_param(path);
}

// Sends `bytes` of header lines that never end, reconnecting whenever the server drops it.
// 100 plain /wave requests one after another, each timed and compared with the first answer.
struct PlainWaves {
    std::vector<double> millis;
    int answered = 0;
};

template <typename Client>
PlainWaves askPlainWaves(Client &client, const std::string &file) {
    PlainWaves waves;
    const auto first = client.Get(waveTarget(file, 500));
    for (int i = 0; i < 100; ++i) {
        const auto begin = Clock::now();
        const auto result = client.Get(waveTarget(file, 500));
        waves.millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
        waves.answered += result && first && result->status == 200 && result->body == first->body ? 1 : 0;
    }
    return waves;
}

void countPlainWaves(benchmark::State &state, PlainWaves waves) {
    std::sort(waves.millis.begin(), waves.millis.end());
    state.counters["answered"] = waves.answered;
    state.counters["within_1s"] = static_cast<double>(
        std::count_if(waves.millis.begin(), waves.millis.end(), [](double ms) { return ms < 1000; }));
    state.counters["median_ms"] = waves.millis[50];
    state.counters["max_ms"] = waves.millis.back();
}

void floodHeaders(int port, std::size_t bytes) {
    const std::string start = "GET /session_name HTTP/1.1\r\nHost: localhost\r\n" + secretLine();
    const std::string line = "X-Flood: " + std::string(1000, 'f') + "\r\n";
    std::size_t sent = 0;
    while (sent < bytes) {
        const int fd = kavrin::test::connectLoopback(port);
        if (fd < 0) {
            continue;
        }
        ssize_t n = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        while (n > 0 && sent < bytes) {
            n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            sent += n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        ::close(fd);
    }
}

// While 50 slow and 50 idle clients pester it and 16 clients keep asking for fresh decodes of 30 s
// of stereo, 100 plain /wave calls for a short file, one after the other.
void BM_PlainWaveWhileAttacked(benchmark::State &state) {
    Files &f = files();
    for (auto _ : state) {
        ServerProcess server;
        std::atomic<bool> stop{false};
        std::optional<kavrin::test::HostileClients> pests(std::in_place, server.port());
        std::vector<std::thread> decoders;
        for (const std::string &path : f.heavy) {
            decoders.emplace_back([&, path] {
                auto client = server.client();
                for (long stamp = 1'000'000; !stop; ++stamp) {
                    touch(path, stamp);
                    client.Get(waveTarget(path, 1000));
                }
            });
        }
        std::this_thread::sleep_for(500ms);
        auto client = server.client();
        const PlainWaves waves = askPlainWaves(client, f.shortFile);
        stop = true;
        pests.reset();
        for (std::thread &decoder : decoders) {
            decoder.join();
        }
        countPlainWaves(state, waves);
    }
}
BENCHMARK(BM_PlainWaveWhileAttacked)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The server's resident memory before a burst, at its peak and once the burst is over.
void reportMemory(benchmark::State &state, const ServerProcess &server, double baseline) {
    state.counters["baseline_MB"] = baseline;
    state.counters["peak_MB"] = server.statusMb("VmHWM");
    state.counters["after_MB"] = server.statusMb("VmRSS");
}

// The server's memory: 0 = 24 parallel /wave on 1024-channel files, 1 = 4 clients sending 50 MB of
// headers each, 2 = both at once. Baseline after one warm-up call; "after" once it has settled.
void BM_MemoryUnderLoad(benchmark::State &state) {
    Files &f = files();
    const bool channels = state.range(0) != 1;
    const bool flood = state.range(0) != 0;
    for (auto _ : state) {
        ServerProcess server;
        server.client().Get(waveTarget(f.shortFile, 100));
        std::this_thread::sleep_for(200ms);
        const double baseline = server.statusMb("VmRSS");
        std::vector<std::thread> load;
        int ok = 0;
        std::mutex okMutex;
        if (channels) {
            for (const std::string &path : f.manyChannels) {
                load.emplace_back([&, path] {
                    const auto result = server.client().Get(waveTarget(path, 1000));
                    const std::lock_guard lock(okMutex);
                    ok += result && (result->status == 200 || result->status == 422) ? 1 : 0;
                });
            }
        }
        if (flood) {
            for (int i = 0; i < 4; ++i) {
                load.emplace_back([&] { floodHeaders(server.port(), 50u << 20); });
            }
        }
        for (std::thread &thread : load) {
            thread.join();
        }
        std::this_thread::sleep_for(2s);
        reportMemory(state, server, baseline);
        if (channels) {
            state.counters["answered"] = ok;
        }
    }
}
BENCHMARK(BM_MemoryUnderLoad)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The server's resident memory around a burst of calls 16 at a time, each decoding a file of its
// own. First argument: 0 = /instrument, 1 = /wave with 1000 points; second: 0 = 16 files of 30 s
// of stereo, 1 = 32 files of two minutes (whose summaries are of full size, as a song's; together
// about the cache's whole budget). Idle after one warm-up call, the highest mark, and then each
// second after the burst for four seconds: the memory the burst took is to go back within a few
// seconds.
void BM_MemoryAfterBurst(benchmark::State &state) {
    Files &f = files();
    const bool wave = state.range(0) == 1;
    const std::vector<std::string> &paths = state.range(1) == 0 ? f.heavy : f.songs;
    for (auto _ : state) {
        ServerProcess server;
        server.client().Get(waveTarget(f.shortFile, 100));
        std::this_thread::sleep_for(500ms);
        const double idle = server.statusMb("VmRSS");
        std::atomic<int> ok{0};
        for (std::size_t first = 0; first < paths.size(); first += 16) {
            std::vector<std::thread> burst;
            for (std::size_t i = first; i < std::min(paths.size(), first + 16); ++i) {
                burst.emplace_back([&, path = paths[i]] {
                    const std::string target = wave ? waveTarget(path, 1000)
                                                    : "/instrument?repetition=&filename=" +
                                                          httplib::detail::encode_query_param(path);
                    const auto result = server.client().Get(target);
                    ok += result && result->status == 200 ? 1 : 0;
                });
            }
            for (std::thread &thread : burst) {
                thread.join();
            }
        }
        state.counters["idle_MB"] = idle;
        state.counters["peak_MB"] = server.statusMb("VmHWM");
        for (int second = 0; second <= 4; ++second) {
            state.counters["after_" + std::to_string(second) + "s_MB"] = server.statusMb("VmRSS");
            if (second < 4) {
                std::this_thread::sleep_for(1s);
            }
        }
        state.counters["answered"] = ok.load();
    }
}
BENCHMARK(BM_MemoryAfterBurst)->ArgNames({"wave", "songs"})->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 parallel /wave with 1000 points on ten minutes of stereo, not yet cached: all of them, from
// the first request to the last answer.
void BM_ParallelWaveTenMinutes(benchmark::State &state) {
    Files &f = files();
    ServerProcess server;
    long stamp = 2'000'000;
    int identical = 0;
    for (auto _ : state) {
        state.PauseTiming();
        touch(f.tenMinutes, ++stamp);
        std::vector<std::string> bodies(200);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> clients;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            clients.emplace_back([&, i] {
                auto client = server.client();
                ++ready;
                while (!go) {
                    std::this_thread::yield();
                }
                const auto result = client.Get(waveTarget(f.tenMinutes, 1000));
                bodies[i] = result && result->status == 200 ? result->body : std::string();
            });
        }
        while (ready < 200) {
            std::this_thread::yield();
        }
        state.ResumeTiming();
        go = true;
        for (std::thread &client : clients) {
            client.join();
        }
        state.PauseTiming();
        identical = static_cast<int>(std::count(bodies.begin(), bodies.end(), bodies.front()));
        if (bodies.front().empty()) {
            identical = 0;
        }
        state.ResumeTiming();
    }
    state.counters["identical_bodies"] = identical;
}
BENCHMARK(BM_ParallelWaveTenMinutes)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// ptsl-sim on a free port with the given session document, stopped when this goes.
class PtslSimProcess {
public:
    explicit PtslSimProcess(const std::string &document) {
        sessionFile_ = (files().folder / "ptsl-session.json").string();
        std::ofstream(sessionFile_) << document;
        const Started started =
            startListening({KAVRIN_PTSL_SIM_PATH, "--port", "0", "--session", sessionFile_});
        ::close(started.output);
        pid_ = started.pid;
        port_ = started.port;
    }
    ~PtslSimProcess() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::filesystem::remove(sessionFile_);
    }
    int port() const { return port_; }

private:
    std::string sessionFile_;
    pid_t pid_ = 0;
    int port_ = 0;
};

// 16 parallel /session_name while Pro Tools (ptsl-sim) answers each session name with an error
// text 3.8 MB long and nested 1.9 million deep: the server's memory once they are answered, and
// how many still named the session.
void BM_MemoryAfterDeepPtslErrors(benchmark::State &state) {
    const std::size_t depth = 1'900'000;
    const std::string deep = R"({"errors":[{"command_error_type":"PT_NoOpenedSession"},)" + std::string(depth, '[') +
                             std::string(depth, ']') + "]}";
    std::string escaped;
    for (const char c : deep) {
        if (c == '"') {
            escaped += '\\';
        }
        escaped += c;
    }
    const std::string document =
        R"({"session": {"name": "Night Drive", "path": "/Users/ana/Night Drive/Night Drive.ptx", "sample_rate": "SR_44100",)"
        R"( "bit_depth": "Bit32Float"}, "script": [{"command": "GetSessionName", "error_json": ")" + escaped + R"("}]})";
    for (auto _ : state) {
        PtslSimProcess sim(document);
        ServerProcess server({"--ptsl", "127.0.0.1:" + std::to_string(sim.port()), "--ptsl-timeout-ms", "20000"});
        server.client().Get(waveTarget(files().shortFile, 100));
        const double baseline = server.statusMb("VmRSS");
        std::atomic<int> named{0};
        std::vector<std::thread> callers;
        for (int i = 0; i < 16; ++i) {
            callers.emplace_back([&] {
                const auto result = server.client().Get("/session_name");
                named += result && result->status == 200 &&
                                 result->body.find("\"Night Drive\"") != std::string::npos
                             ? 1
                             : 0;
            });
        }
        for (std::thread &caller : callers) {
            caller.join();
        }
        std::this_thread::sleep_for(1s);
        reportMemory(state, server, baseline);
        state.counters["named_the_session"] = named.load();
    }
}
BENCHMARK(BM_MemoryAfterDeepPtslErrors)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 16 clients ask /wave of one file whose decode runs into the decode budget (8 s here); a moment
// later one asks /wave of 11 MB of stereo not decoded yet. Its time to the answer, and how the slow
// file's callers were answered (each told the read took too long, from one decode).
void BM_DecodeBesideOneSlowFile(benchmark::State &state) {
    Files &f = files();
    long stamp = 5'000'000;
    for (auto _ : state) {
        ServerProcess server({"--decode-budget-ms", "8000"});
        touch(f.eleven, ++stamp);
        std::atomic<int> slowTooLong{0};
        std::vector<std::thread> slowCallers;
        for (int i = 0; i < 16; ++i) {
            slowCallers.emplace_back([&] {
                const auto result = server.client().Get(waveTarget(f.slowFile, 1000));
                slowTooLong += result && result->status == 503 ? 1 : 0;
            });
        }
        std::this_thread::sleep_for(500ms);
        const auto begin = Clock::now();
        const auto result = server.client().Get(waveTarget(f.eleven, 1000));
        const double millis = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
        const auto slowBegin = Clock::now();
        for (std::thread &caller : slowCallers) {
            caller.join();
        }
        state.counters["eleven_MB_answer_ms"] = millis;
        state.counters["eleven_MB_answered"] = result && result->status == 200 ? 1 : 0;
        state.counters["slow_callers_told_too_long"] = slowTooLong.load();
        state.counters["slow_callers_done_ms_after"] =
            std::chrono::duration<double, std::milli>(Clock::now() - slowBegin).count();
    }
}
BENCHMARK(BM_DecodeBesideOneSlowFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Samples the server's resident memory every 50 ms while it lives; the highest figure seen.
class RssWatch {
public:
    explicit RssWatch(const ServerProcess &server) : thread_([this, &server] {
        while (!stop_) {
            const double mb = server.statusMb("VmRSS");
            double seen = peak_.load();
            while (mb > seen && !peak_.compare_exchange_weak(seen, mb)) {
            }
            std::this_thread::sleep_for(50ms);
        }
    }) {}
    ~RssWatch() { stopNow(); }
    double stopNow() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return peak_;
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<double> peak_{0};
    std::thread thread_;
};

// Connections that each keep a request going and never finish it: `count` of them, each opened
// again whenever the server drops it. A slow body sends its head and then a byte of a megabyte
// body every 100 ms; a non-reader asks for a large /wave and never reads it.
class Holders {
public:
    Holders(int port, std::size_t count, std::string request, bool trickle)
        : port_(port), fds_(count, -1), request_(std::move(request)), trickle_(trickle), thread_([this] { run(); }) {}
    ~Holders() {
        stop_ = true;
        thread_.join();
        for (const int fd : fds_) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    std::size_t reconnects() const { return reconnects_; }

private:
    int open() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        pollfd writable{fd, POLLOUT, 0};
        ::poll(&writable, 1, 1000);
        ::send(fd, request_.data(), request_.size(), MSG_NOSIGNAL);
        return fd;
    }

    void run() {
        while (!stop_) {
            for (int &fd : fds_) {
                if (fd >= 0) {
                    // Dropped by the server: its end is closed or reset. Nothing is read.
                    pollfd probe{fd, POLLRDHUP, 0};
                    if (::poll(&probe, 1, 0) > 0 && (probe.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
                        ::close(fd);
                        fd = -1;
                        ++reconnects_;
                    }
                }
                if (fd < 0 && !stop_) {
                    fd = open();
                }
                if (trickle_) {
                    ::send(fd, "b", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    int port_;
    std::vector<int> fds_;
    std::string request_;
    bool trickle_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> reconnects_{0};
    std::thread thread_;
};

// A plain /wave of a short file, 100 times one after the other, while 300 connections trickle
// their bodies, 250 ask for 200,000 points and never read them, and 16 clients keep asking for
// fresh decodes of 30 s of stereo. The server's memory: idle before, highest through the load,
// and once the load has gone. The argument picks the loads, one bit each: 1 decodes, 2 slow
// bodies, 4 non-readers.
void BM_PlainWaveUnderHostileLoad(benchmark::State &state) {
    Files &f = files();
    for (auto _ : state) {
        ServerProcess server;
        server.client().Get(waveTarget(f.shortFile, 100));
        std::this_thread::sleep_for(500ms);
        const double idle = server.statusMb("VmRSS");
        RssWatch watch(server);
        std::atomic<bool> stop{false};
        std::vector<std::thread> decoders;
        const int loads = static_cast<int>(state.range(0));
        for (const std::string &path : f.heavy) {
            if ((loads & 1) == 0) {
                break;
            }
            decoders.emplace_back([&, path] {
                auto client = server.client();
                for (long stamp = 3'000'000; !stop; ++stamp) {
                    touch(path, stamp);
                    client.Get(waveTarget(path, 1000));
                }
            });
        }
        std::optional<Holders> slowBodies(std::in_place, server.port(), (loads & 2) != 0 ? 300 : 0,
                                          "POST /type_text HTTP/1.1\r\nHost: localhost\r\n" + secretLine() +
                                              "Content-Type: application/json\r\n"
                                          "Content-Length: 1000000\r\n\r\n{",
                                          true);
        std::optional<Holders> nonReaders(std::in_place, server.port(), (loads & 4) != 0 ? 250 : 0,
                                          "GET " + waveTarget(f.shortFile, 200000) + " HTTP/1.1\r\nHost: localhost\r\n" + secretLine() + "\r\n",
                                          false);
        std::this_thread::sleep_for(3s); // every attacker is in place
        auto client = server.client();
        const PlainWaves waves = askPlainWaves(client, f.shortFile);
        const double through = watch.stopNow();
        state.counters["reconnects"] = static_cast<double>(slowBodies->reconnects() + nonReaders->reconnects());
        stop = true;
        slowBodies.reset();
        nonReaders.reset();
        for (std::thread &decoder : decoders) {
            decoder.join();
        }
        std::this_thread::sleep_for(3s);
        countPlainWaves(state, waves);
        state.counters["idle_MB"] = idle;
        state.counters["through_MB"] = through;
        state.counters["peak_MB"] = server.statusMb("VmHWM");
        state.counters["after_MB"] = server.statusMb("VmRSS");
    }
}
BENCHMARK(BM_PlainWaveUnderHostileLoad)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Four clients keep asking /wave of a file that isn't audio while eight ask /wave of eight sound
// files, each decoded afresh (its mtime moves): every answer must be the peaks of its own file.
void BM_RefusedAndValidFilesSideBySide(benchmark::State &state) {
    Files &f = files();
    for (auto _ : state) {
        ServerProcess server;
        std::vector<std::string> expected;
        for (const std::string &path : f.distinct) {
            const auto result = server.client().Get(waveTarget(path, 1000));
            expected.push_back(result && result->status == 200 ? result->body : std::string());
        }
        std::atomic<bool> stop{false};
        std::atomic<int> requests{0};
        std::atomic<int> wrong{0};
        std::atomic<int> refused{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 4; ++i) {
            clients.emplace_back([&] {
                auto client = server.client();
                while (!stop) {
                    const auto result = client.Get(waveTarget(f.notAudio, 1000));
                    ++(result && result->status == 422 ? refused : wrong);
                }
            });
        }
        for (std::size_t i = 0; i < f.distinct.size(); ++i) {
            clients.emplace_back([&, i] {
                auto client = server.client();
                for (long stamp = 4'000'000 + 1000 * static_cast<long>(i); !stop; ++stamp) {
                    touch(f.distinct[i], stamp);
                    const auto result = client.Get(waveTarget(f.distinct[i], 1000));
                    ++requests;
                    wrong += result && result->status == 200 && result->body == expected[i] ? 0 : 1;
                }
            });
        }
        std::this_thread::sleep_for(10s);
        stop = true;
        for (std::thread &client : clients) {
            client.join();
        }
        state.counters["valid_requests"] = requests.load();
        state.counters["refused_422"] = refused.load();
        state.counters["wrong_answers"] = wrong.load();
    }
}
BENCHMARK(BM_RefusedAndValidFilesSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
