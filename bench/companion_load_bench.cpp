// The local server program under hostile and heavy local load, over real sockets on loopback. Each
// case starts its own server, so its memory high-water mark (VmHWM) belongs to that case alone. The
// audio is generated in a temporary folder (about 250 MB) and removed at the end.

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
#include <unistd.h>

extern char **environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void writeSound(const std::string &path, int channels, int rate, std::int64_t frames) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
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
    std::vector<std::string> manyChannels;

    Files() {
        char name[] = "/tmp/kavrin-load-XXXXXX";
        folder = ::mkdtemp(name);
        shortFile = (folder / "short.wav").string();
        writeSound(shortFile, 1, 8000, 8000);
        tenMinutes = (folder / "ten minutes.wav").string();
        writeSound(tenMinutes, 2, 48000, 48000LL * 600);
        for (int i = 0; i < 12; ++i) {
            heavy.push_back((folder / ("heavy " + std::to_string(i) + ".wav")).string());
            writeSound(heavy.back(), 2, 48000, 48000LL * 30);
        }
        for (int i = 0; i < 24; ++i) {
            manyChannels.push_back((folder / ("channels " + std::to_string(i) + ".wav")).string());
            writeSound(manyChannels.back(), 1024, 48000, 1000);
        }
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

Files &files() {
    static Files instance;
    return instance;
}

// The real program, its standard output read away so that its request log never blocks it.
class ServerProcess {
public:
    ServerProcess() {
        int out[2];
        ::pipe(out);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string path = KAVRIN_LOCALSERVER_PATH;
        std::string portOption = "--port";
        std::string zero = "0";
        char *argv[] = {path.data(), portOption.data(), zero.data(), nullptr};
        posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        std::string line;
        char c = 0;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        port_ = std::atoi(line.substr(line.rfind(' ') + 1).c_str());
        drain_ = std::thread([fd = out[0]] {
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
void floodHeaders(int port, std::size_t bytes) {
    const std::string start = "GET /session_name HTTP/1.1\r\nHost: localhost\r\n";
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

// While 50 slow and 50 idle clients pester it and 12 clients keep asking for fresh decodes of 30 s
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
        const auto first = client.Get(waveTarget(f.shortFile, 500));
        std::vector<double> millis;
        int answered = 0;
        for (int i = 0; i < 100; ++i) {
            const auto begin = Clock::now();
            const auto result = client.Get(waveTarget(f.shortFile, 500));
            millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
            answered += result && first && result->status == 200 && result->body == first->body ? 1 : 0;
        }
        stop = true;
        pests.reset();
        for (std::thread &decoder : decoders) {
            decoder.join();
        }
        std::sort(millis.begin(), millis.end());
        state.counters["answered"] = answered;
        state.counters["within_1s"] = static_cast<double>(std::count_if(millis.begin(), millis.end(), [](double ms) { return ms < 1000; }));
        state.counters["median_ms"] = millis[50];
        state.counters["max_ms"] = millis.back();
    }
}
BENCHMARK(BM_PlainWaveWhileAttacked)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
        state.counters["baseline_MB"] = baseline;
        state.counters["peak_MB"] = server.statusMb("VmHWM");
        state.counters["after_MB"] = server.statusMb("VmRSS");
        if (channels) {
            state.counters["answered"] = ok;
        }
    }
}
BENCHMARK(BM_MemoryUnderLoad)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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

} // namespace
