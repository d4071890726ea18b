// A 256 MB print uploaded to Samply (services-sim) by the client, ticket request included and the
// file streamed from disk, beside a plain loopback PUT of the same bytes from memory to the same
// signed route with a ticket fetched outside the timing. The client's figure should stay within
// 1.2x of the plain PUT, and its peak memory growth ("peak_growth_mb") under an eighth of the file.
// Run the upload first (it is registered first): the plain PUT holds the file in memory.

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

#include <fstream>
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

void BM_SamplyUploadFromDisk(benchmark::State &state) {
    Setup &s = setup();
    SamplyClient client(s.network, systemClock(), [&s] { return s.sim.url(); });
    long growth = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = statusKb("VmRSS:");
        test::runTask(client.uploadFileToProject(test::ServicesSim::samplyProjectId(), test::ServicesSim::samplyToken(),
                                                 s.path),
                      std::chrono::minutes(5));
        growth = std::max(growth, statusKb("VmHWM:") - before);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
    state.counters["peak_growth_mb"] = double(growth) / 1024.0;
    state.counters["file_mb"] = double(kFileBytes) / (1024.0 * 1024.0);
}

QCoro::Task<> plainPut(QNetworkAccessManager &network, QNetworkRequest request, const QByteArray &bytes) {
    std::unique_ptr<QNetworkReply> reply(network.put(request, bytes));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        throw std::runtime_error("the plain PUT was refused");
    }
}

void BM_PlainLoopbackPut(benchmark::State &state) {
    Setup &s = setup();
    QFile file(s.path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    httplib::Client tickets("127.0.0.1", s.sim.port());
    tickets.set_default_headers({{"Authorization", "Bearer " + test::ServicesSim::samplyToken().toStdString()}});
    for (auto _ : state) {
        state.PauseTiming();
        const Json body = {{"name", "Long Mix.wav"}, {"mimeType", "audio/wav"}, {"size", bytes.size()}};
        const auto answer = tickets.Post("/api/v0/projects/p-ana-1/files", body.dump(), "application/json");
        const Json ticket = Json::parse(answer->body);
        QNetworkRequest request(QUrl(QString::fromStdString(ticket["url"].get<std::string>())));
        const Json &metadata = ticket["metadata"];
        request.setRawHeader("x-goog-meta-destination", QByteArray::fromStdString(metadata["destination"]));
        request.setRawHeader("x-goog-meta-projectid", QByteArray::fromStdString(metadata["projectid"]));
        request.setRawHeader("x-goog-meta-boxpath", QByteArray::fromStdString(metadata["boxpath"]));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(ticket["contentType"]));
        state.ResumeTiming();
        test::runTask(plainPut(s.network, request, bytes), std::chrono::minutes(5));
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

BENCHMARK(BM_SamplyUploadFromDisk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PlainLoopbackPut)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
