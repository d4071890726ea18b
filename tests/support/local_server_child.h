#pragma once

#include "companion_secret_file.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kavrin::test {

// The real local server on a free loopback port while this lives. With `recording`, its input
// actions (--record-input) and the DAW requests it can't carry out here (--record-daw, answered as
// done) are written to files that the tests read back. `inputOnly` records the input actions and
// leaves the DAW endpoints answering 501, as on a machine without the DAW. `extraArguments` go on
// its command line after these (--log FILE, say).
class LocalServerChild {
public:
    enum class Recording { off, on, inputOnly };

    explicit LocalServerChild(Recording recording = Recording::off, const QStringList &extraArguments = {}) {
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--secret-file"), secret_.path()};
        if (recording != Recording::off) {
            arguments << QStringLiteral("--record-input") << folder_.filePath(QStringLiteral("input.jsonl"));
        }
        if (recording == Recording::on) {
            arguments << QStringLiteral("--record-daw") << folder_.filePath(QStringLiteral("daw.jsonl"));
        }
        process_.start(QStringLiteral(KAVRIN_LOCALSERVER_PATH), arguments + extraArguments);
        if (!process_.waitForStarted() || !process_.waitForReadyRead(10000)) {
            throw std::runtime_error("the local server did not start");
        }
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        if (!line.startsWith(QStringLiteral("listening on "))) {
            throw std::runtime_error("unexpected first line: " + line.toStdString());
        }
        port_ = line.mid(13).toInt();
    }
    ~LocalServerChild() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    LocalServerChild(const LocalServerChild &) = delete;
    LocalServerChild &operator=(const LocalServerChild &) = delete;

    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // Where the app's clients reach it: its address with the user's secret it was started with.
    CompanionAddress address() const { return secret_.address(baseUrl()); }
    const CompanionSecretFile &secret() const { return secret_; }

    // Mouse and keyboard actions: {"action": "click"|"drag"|"key"|"type", ...}.
    std::vector<nlohmann::json> recordedInput() const { return lines(QStringLiteral("input.jsonl")); }
    // DAW requests: {"method", "endpoint", "query": {...}, "body": ...}.
    std::vector<nlohmann::json> recordedDaw() const { return lines(QStringLiteral("daw.jsonl")); }
    // The same with each body's keys in the order they came.
    std::vector<nlohmann::ordered_json> recordedDawInOrder() const {
        return lines<nlohmann::ordered_json>(QStringLiteral("daw.jsonl"));
    }

private:
    template <typename Parsed = nlohmann::json>
    std::vector<Parsed> lines(const QString &name) const {
        std::vector<Parsed> entries;
        std::ifstream in(folder_.filePath(name).toStdString());
        for (std::string line; std::getline(in, line);) {
            entries.push_back(Parsed::parse(line));
        }
        return entries;
    }

    QTemporaryDir folder_;
    CompanionSecretFile secret_;
    QProcess process_;
    int port_ = 0;
};

} // namespace kavrin::test
