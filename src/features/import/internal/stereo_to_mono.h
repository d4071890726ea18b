#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kavrin {

class FileNotifier;
class ImportStateFlowNotifier;
class Instrument;
class InstrumentNotifier;
class ProcessRunner;

// Where the converter kv ships: in a bundle, Contents/Resources beside Contents/MacOS (the last
// "/Contents/MacOS/" of the path, so a folder named like "MacOS Tools" higher up can't mislead);
// elsewhere the executable's own folder.
QString converterPath(const QString &executablePath);

// Whether the track (this very object) is still in the list; the user may remove one mid-pass.
bool isListedTrack(const InstrumentNotifier &instruments, const Instrument &track);

// The stereo-to-mono step that ends a classification pass: each eligible track's file goes to kv,
// and a mono file kv writes takes the stereo file's place in the file list and the track. The
// user's choice per stereo case decides whether kv's answer is used; a file whose kind the user
// keeps as stereo is not offered again while that choice stands.
class StereoToMono {
public:
    static constexpr std::chrono::minutes converterLimit{10};

    struct Stores {
        std::shared_ptr<InstrumentNotifier> instruments;
        std::shared_ptr<FileNotifier> files;
        std::shared_ptr<ImportStateFlowNotifier> flow;
    };

    StereoToMono(Stores stores, ProcessRunner &processes, QString converter);

    // Completes when every eligible track was offered to kv, or the step was skipped. One file
    // never fails it; isConvertingToMono is cleared in every case.
    QCoro::Task<> zelta2Mono(std::function<void()> rebuild);

private:
    QCoro::Task<> offer(std::shared_ptr<Instrument> track, const std::function<void()> &rebuild);
    // Whether the user keeps files of this kind as stereo (its option set to No Conversion).
    bool declinedNow(const QString &kind) const;

    Stores stores_;
    ProcessRunner &processes_;
    QString converter_;
    // File path → the kind kv found, for files whose mono file was dropped by the user's choice.
    QHash<QString, QString> declined_;
};

} // namespace kavrin
