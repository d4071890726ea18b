#pragma once

#include "base/async/process_runner.h"
#include "standin_processes.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kavrin::test {

// The app's path as kv's own build folder makes it, so that the app finds the real kv beside it.
inline QString appPathBesideConverter() {
    return QFileInfo(QStringLiteral(KAVRIN_KV_PATH)).absolutePath() + QStringLiteral("/Kavrin");
}

// Runs programs for real, kv's mono files going under `monoFolder`, and records the file each
// run was given.
class RecordingConverterRunner final : public ProcessRunner {
public:
    explicit RecordingConverterRunner(const QString &monoFolder) : inner_(environmentWith(monoFolder)) {}

    QCoro::Task<std::optional<ProcessResult>> run(ProcessRequest request) override {
        offered << request.args.value(0);
        co_return co_await inner_.run(std::move(request));
    }

    QStringList offered;

private:
    static QProcessEnvironment environmentWith(const QString &monoFolder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KAVRIN_MONO_DIR"), monoFolder);
        return environment;
    }

    test::StandInProcesses inner_;
};

// The channel count a WAV file's header gives.
inline int wavChannels(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray header = file.read(24);
    return header.size() < 24 ? -1 : static_cast<unsigned char>(header[22]) | (static_cast<unsigned char>(header[23]) << 8);
}

} // namespace kavrin::test
