// A 256 MB print uploaded to Samply (services-sim) by the client, ticket request included and the
// file streamed from disk, beside a plain loopback PUT of the same bytes from memory to the same
// signed route with a ticket fetched outside the timing, both in each round. The client's figure
// ("ratio") should stay at or under the plain PUT's, and its peak memory growth ("peak_growth_mb")
// under an eighth of the file.

#include "engines/services/samply_client.h"
#include "run_task.h"
#include "services_sim.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <ctime>
#include <memory>
#include <string>

namespace {

using namespace kavrin;
using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

constexpr qint64 kFileBytes = 256LL * 1024 * 1024;

struct Setup {
    test::ServicesSim sim;
    QTemporaryDir dir;
    QString path = dir.filePath(u"Long Mix.wav"_s);
    QNetworkAccessManager network;

    Setup() {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < kFileBytes; written += chunk.size()) {
            for (int i = 0; i < chunk.size(); ++i) {
                chunk[i] = char((written / chunk.size() + i * 7) & 0xff);
            }
            file.write(chunk);
        }
    }
};

Setup &setup() {
    static Setup made;
    return made;
}

// A figure of /proc/self/status in kB: "VmHWM:" (the peak resident memory) or "VmRSS:" (now).
long statusKb(const std::string &key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(key.size()));
        }
    }
    return 0;
}

// Starts the peak again from the current size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

QCoro::Task<> plainPut(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &bytes) {
    std::unique_ptr<QNetworkReply> reply(network.put(request, bytes));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        throw std::runtime_error("the plain PUT was refused");
    }
}

// A ticket for the plain PUT, fetched outside its timing, as the request that sends to it.
QNetworkRequest ticketedRequest(httplib::Client &tickets, qint64 size) {
    const Json body = {{"name", "Long Mix.wav"}, {"mimeType", "audio/wav"}, {"size", size}};
    const auto answer = tickets.Post("/api/v0/projects/p-ana-1/files", body.dump(), "application/json");
    const Json ticket = Json::parse(answer->body);
    QNetworkRequest request(QUrl(QString::fromStdString(ticket["url"].get<std::string>())));
    const Json &metadata = ticket["metadata"];
    request.setRawHeader("x-goog-meta-destination", QByteArray::fromStdString(metadata["destination"]));
    request.setRawHeader("x-goog-meta-projectid", QByteArray::fromStdString(metadata["projectid"]));
    request.setRawHeader("x-goog-meta-boxpath", QByteArray::fromStdString(metadata["boxpath"]));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(ticket["contentType"]));
    return request;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// This process's CPU time, all its threads (the network's included), services-sim's not: on a
// loaded machine the wall time also counts the waits for a core, and the server's share is the same
// for both.
double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Each round uploads with the client, then PUTs the same bytes plainly (in turn, so both see the
// same load); the peak memory growth is the client's alone, measured before the plain PUT runs.
void BM_SamplyUploadAgainstPlainPut(benchmark::State &state) {
    Setup &s = setup();
    SamplyClient client(s.network, systemClock(), [&s] { return s.sim.url(); });
    QFile file(s.path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    httplib::Client tickets("127.0.0.1", s.sim.port());
    tickets.set_default_headers({{"Authorization", "Bearer " + test::ServicesSim::samplyToken().toStdString()}});
    long growth = 0;
    double uploadSeconds = 0;
    double plainSeconds = 0;
    double uploadCpuSeconds = 0;
    double plainCpuSeconds = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS:");
        double cpuStart = processCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        test::runTask(client.uploadFileToProject(test::ServicesSim::samplyProjectId(), test::ServicesSim::samplyToken(),
                                                 s.path),
                      std::chrono::minutes(5));
        const double upload = secondsSince(start);
        uploadCpuSeconds += processCpuSeconds() - cpuStart;
        growth = std::max(growth, statusKb("VmHWM:") - before);
        const QNetworkRequest request = ticketedRequest(tickets, bytes.size());
        cpuStart = processCpuSeconds();
        start = std::chrono::steady_clock::now();
        test::runTask(plainPut(s.network, request, bytes), std::chrono::minutes(5));
        plainSeconds += secondsSince(start);
        plainCpuSeconds += processCpuSeconds() - cpuStart;
        uploadSeconds += upload;
        state.SetIterationTime(upload);
    }
    const double rounds = double(state.iterations());
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["upload_ms"] = uploadSeconds * 1000 / rounds;
    state.counters["plain_put_ms"] = plainSeconds * 1000 / rounds;
    // The client against its plain baseline, both timed in this run; at most 1.0.
    state.counters["ratio"] = uploadSeconds / plainSeconds;
    state.counters["cpu_ratio"] = uploadCpuSeconds / plainCpuSeconds;
    state.counters["peak_growth_mb"] = double(growth) / 1024.0;
    state.counters["file_mb"] = double(kFileBytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_SamplyUploadAgainstPlainPut)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
