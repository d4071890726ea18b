// kv, run as the app runs it, on ten-minute 24-bit files generated here (about 350 MB in a
// temporary folder), against a plain libsndfile read-and-write of the same file.

#include <sndfile.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Times the kv program as a child process against an in-process libsndfile copy of the same file.
// The first call of files() writes two ten-minute stereo inputs and sets the folder variable that
// runKv's child inherits through environ, so it has to come before any spawn. Each round then runs
// kv, runs the copy, and deletes what both wrote, so the next round starts from the same folder.
// Only kv's time is reported as the iteration time; the copy feeds the counters.
extern char **environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr int kSeconds = 600;
// Counted in frames, not samples: a stereo chunk holds 131072 ints.
constexpr sf_count_t kChunk = 65536;

// Ten minutes of 24-bit stereo: a sweep with noise, the same on both sides or a different one.
void writeTenMinutes(const fs::path &path, bool sameSides) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error(sf_strerror(nullptr));
    }
    std::vector<int> chunk(static_cast<std::size_t>(kRate) * 2);
    // The fixed seed gives both files the same left channel.
    std::uint32_t noise = 12345;
    for (int second = 0; second < kSeconds; ++second) {
        for (std::size_t i = 0; i < chunk.size(); i += 2) {
            noise = noise * 1664525U + 1013904223U;
            const double t = second * kRate + static_cast<double>(i / 2);
            // The noise term lies within 0.025 either way, so the peak stays near 0.625 and never
            // clips.
            const double value = 0.6 * std::sin(t * 0.01) + 0.05 * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
            // libsndfile takes int samples at 32-bit full scale, so the 24-bit value goes in the
            // top bits: 0.5 rounds to 4194304 and is stored as 1073741824.
            const int left = static_cast<int>(std::lround(value * 8388607.0)) << 8;
            chunk[i] = left;
            chunk[i + 1] = sameSides ? left : static_cast<int>(std::lround(-value * 0.8 * 8388607.0)) << 8;
        }
        sf_writef_int(file, chunk.data(), kRate);
    }
    sf_close(file);
}

// The reference: every frame read and written again in the same format, one chunk at a time.
void plainReadAndWrite(const fs::path &from, const fs::path &to) {
    SF_INFO info{};
    SNDFILE *in = sf_open(from.c_str(), SFM_READ, &info);
    SF_INFO outInfo = info;
    SNDFILE *out = sf_open(to.c_str(), SFM_WRITE, &outInfo);
    std::vector<int> chunk(static_cast<std::size_t>(kChunk * info.channels));
    // Returns frames read, so the last, shorter chunk is written at its true length: 28,800,000
    // frames make 439 full chunks and one of 29,696.
    for (sf_count_t got; (got = sf_readf_int(in, chunk.data(), kChunk)) > 0;) {
        sf_writef_int(out, chunk.data(), got);
    }
    sf_close(out);
    sf_close(in);
}

// Runs kv on the file, without a shell, and gives its first output line.
std::string runKv(const fs::path &source) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = KAVRIN_KV_PATH;
    std::string argument = source.string();
    // The path is one argument as it stands, so the spaces in the file names need no quoting.
    char *argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must go before the loop below, or read would never see the end of the
    // output.
    close(out[1]);
    std::string output;
    char buffer[256];
    // Drained before waitpid, since a child that filled the pipe would block and never exit.
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    // The spawn result is tested first, so waitpid never runs without a child.
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("kv failed: " + output);
    }
    return output.substr(0, output.find('\n'));
}

struct Files {
    fs::path folder;
    fs::path fakeStereo;
    fs::path trueStereo;
    fs::path monoDir;

    Files() {
        std::string pattern = (fs::temp_directory_path() / "kv-bench-XXXXXX").string();
        // mkdtemp fills in the X's in place, hence the mutable string.
        folder = mkdtemp(pattern.data());
        fakeStereo = folder / "fake stereo.wav";
        trueStereo = folder / "true stereo.wav";
        monoDir = folder / "mono";
        writeTenMinutes(fakeStereo, true);
        writeTenMinutes(trueStereo, false);
        setenv("KAVRIN_MONO_DIR", monoDir.c_str(), 1);
    }
    ~Files() { fs::remove_all(folder); }
};

Files &files() {
    static Files made;
    return made;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_KvTenMinutes24Bit(benchmark::State &state) {
    Files &f = files();
    const fs::path &source = state.range(0) == 0 ? f.fakeStereo : f.trueStereo;
    double kvSeconds = 0;
    double plainSeconds = 0;
    std::string kind;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        kind = runKv(source);
        const double kvTime = secondsSince(start);
        start = std::chrono::steady_clock::now();
        plainReadAndWrite(source, f.folder / "plain copy.wav");
        plainSeconds += secondsSince(start);
        kvSeconds += kvTime;
        state.SetIterationTime(kvTime);
        fs::remove_all(f.monoDir);
        fs::remove(f.folder / "plain copy.wav");
    }
    rusage children{};
    // Covers children already waited for, which runKv ensures; the peak is the largest single
    // child's, in kilobytes on Linux.
    getrusage(RUSAGE_CHILDREN, &children);
    state.SetLabel(kind);
    state.counters["kv_s"] = kvSeconds / static_cast<double>(state.iterations());
    state.counters["plain_s"] = plainSeconds / static_cast<double>(state.iterations());
    state.counters["ratio"] = kvSeconds / plainSeconds;
    state.counters["kv_max_rss_MB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(fs::file_size(source)) / 1e6;
}
BENCHMARK(BM_KvTenMinutes24Bit)->ArgName("true_stereo")->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
