/*
 * Starts the real local server as a child process for a test and hands out HTTP clients that carry
 * the secret the server was started with. The constructor runs the whole handshake: it starts the
 * process, waits for the first output line and takes the port from it, so a constructed object can
 * be asked for a client at once. The free functions beside it write sound files, encode query
 * values and parse answers for the tests.
 */
#include "local_server_fixture.h"

#include <sndfile.h>

#include <QUrl>

#include <fstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace kavrin::test {

using namespace Qt::StringLiterals;

QString localServerPath() { return QStringLiteral(KAVRIN_LOCALSERVER_PATH); }

LocalServerProcess::LocalServerProcess(const QStringList &extraArguments, bool recordInput,
                                       const QProcessEnvironment &environment) {
    QStringList arguments{u"--port"_s, u"0"_s, u"--secret-file"_s, secret_.path()};
    if (recordInput) {
        arguments << u"--record-input"_s << folder_.filePath(u"input.jsonl"_s);
    }
    process_.setProcessEnvironment(environment);
    process_.start(localServerPath(), arguments + extraArguments);
    if (!process_.waitForStarted() || !process_.waitForReadyRead(5000)) {
        throw std::runtime_error("the local server did not start");
    }
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    if (!line.startsWith(u"listening on "_s)) {
        throw std::runtime_error("unexpected first line: " + line.toStdString());
    }
    // The prefix is 13 characters long, so the bare number must follow it: "listening on 8123"
    // gives 8123, and other text there would make toInt return 0.
    port_ = line.mid(13).toInt();
}

LocalServerProcess::~LocalServerProcess() {
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

httplib::Client LocalServerProcess::client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_default_headers({{std::string(kCompanionSecretHeader), secret_.secret()}});
    return client;
}

std::vector<nlohmann::json> LocalServerProcess::recordedInput() const {
    std::vector<nlohmann::json> actions;
    // Opened anew on each call, so actions recorded since the last one are seen; a file that is
    // absent gives an empty list.
    std::ifstream in(folder_.filePath(u"input.jsonl"_s).toStdString());
    for (std::string line; std::getline(in, line);) {
        actions.push_back(nlohmann::json::parse(line));
    }
    return actions;
}

void writeSound(const std::string &path, int format, int channels, int sampleRate, const std::vector<float> &samples) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    }
    // Written as they are: the tests put exact values in and look for them in the peaks.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    // libsndfile counts frames, one sample for each channel: 80 samples in 2 channels are 40
    // frames.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
    sf_close(file);
}

std::string encoded(const std::string &value) {
    return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

nlohmann::json jsonOf(const httplib::Result &result) {
    if (!result) {
        ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
        return {};
    }
    // With exceptions off, a body that is not JSON gives a discarded value instead of throwing.
    return nlohmann::json::parse(result->body, nullptr, false);
}

} // namespace kavrin::test
