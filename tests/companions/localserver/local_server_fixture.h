#pragma once

#include "companion_secret_file.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

namespace kavrin::test {

// The real local server as a child process on a free port, by default with its input actions
// recorded to a file in a temporary folder, and a user's secret of its own (--secret-file).
class LocalServerProcess {
public:
    explicit LocalServerProcess(const QStringList &extraArguments = {}, bool recordInput = true,
                                const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    ~LocalServerProcess();

    int port() const { return port_; }
    QProcess &process() { return process_; }
    // A client that sends the user's secret the server was started with.
    httplib::Client client() const;
    const CompanionSecretFile &secret() const { return secret_; }

    // The input actions recorded so far, one JSON object each.
    std::vector<nlohmann::json> recordedInput() const;

private:
    QTemporaryDir folder_;
    CompanionSecretFile secret_;
    QProcess process_;
    int port_ = 0;
};

QString localServerPath();

// Writes interleaved samples to a new sound file; `format` is a libsndfile format.
void writeSound(const std::string &path, int format, int channels, int sampleRate, const std::vector<float> &samples);

// A query value encoded as the app encodes it.
std::string encoded(const std::string &value);

nlohmann::json jsonOf(const httplib::Result &result);

} // namespace kavrin::test
