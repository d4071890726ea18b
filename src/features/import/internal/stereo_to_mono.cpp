/*
 * Runs the converter over the eligible tracks one at a time and puts each mono file it writes in
 * the stereo file's place. A pass checks the setting, raises the converting flag and walks a copy
 * of the track list; offer() then starts the process for a track, reads two lines of its output
 * and either swaps the file or deletes the mono one. Declined files are remembered by path with
 * their kind, so a later pass can skip the process while the choice stands. The list may change
 * while the converter runs, so a track's listing is checked before and after it.
 */
#include "features/import/internal/stereo_to_mono.h"

#include "base/async/errors.h"
#include "base/async/process_runner.h"
#include "base/utils/log.h"
#include "engines/daw/import_groups.h"
#include "models/import/instrument.h"
#include "state/file_notifier.h"
#include "state/import_state_flow_notifier.h"
#include "state/instrument_notifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr auto kBundleExecutableFolder = u"/Contents/MacOS/";

// The title of the stereo-to-mono option that governs a kind kv reports; empty for kinds the
// settings don't name. The default options come in the order of the kinds below.
QString optionTitleOf(const QString &kind) {
    // The index found here picks the default option at the same place: "Hard Panned Left" is 1 and
    // takes the second option's title. Reordering this list alone would tie kinds to the wrong
    // options.
    static const QStringList kinds{u"Fake Stereo"_s, u"Hard Panned Left"_s, u"Hard Panned Right"_s};
    const qsizetype index = kinds.indexOf(kind);
    if (index < 0) {
        return {};
    }
    return json::readText(InstrumentNotifier::defaultStereoMono().at(static_cast<std::size_t>(index)), "title");
}

// kv writes each mono file into a folder of its own; neither outlives the declined file.
void removeUnusedMonoFile(const QString &monoPath) {
    if (!QFile::remove(monoPath)) {
        logDebug(u"Could not remove the unused mono file "_s + monoPath, LogLevel::error);
        return;
    }
    // rmdir() removes empty folders only, so a folder that holds anything else stays.
    QDir().rmdir(QFileInfo(monoPath).absolutePath());
}

} // namespace

bool isListedTrack(const InstrumentNotifier &instruments, const Instrument &track) {
    return std::any_of(instruments.tracks.begin(), instruments.tracks.end(),
                       [&track](const auto &listed) { return listed.get() == &track; });
}

QString converterPath(const QString &executablePath) {
    const qsizetype bundle = executablePath.lastIndexOf(kBundleExecutableFolder);
    if (bundle >= 0) {
        // left() cuts before the leading slash of the match: "/Apps/X.app/Contents/MacOS/X"
        // becomes "/Apps/X.app" and then "/Apps/X.app/Contents/Resources/kv".
        return executablePath.left(bundle) + u"/Contents/Resources/kv"_s;
    }
    return QFileInfo(executablePath).absolutePath() + u"/kv"_s;
}

StereoToMono::StereoToMono(Stores stores, ProcessRunner &processes, QString converter)
    : stores_(std::move(stores)), processes_(processes), converter_(std::move(converter)) {}

QCoro::Task<> StereoToMono::zelta2Mono(std::function<void()> rebuild) {
    // Capturing by reference holds across the waits because the parameter lives in the coroutine's
    // frame.
    const auto redraw = [&rebuild] {
        if (rebuild) {
            rebuild();
        }
    };
    const auto instruments = stores_.instruments;
    const auto flow = stores_.flow;
    if (!instruments->isStereoMonoActive || instruments->getStereoMonoSettings() == u"none"_s) {
        flow->setConvertingToMono(false);
        redraw();
        co_return;
    }
    flow->setConvertingToMono(true);
    redraw();
    try {
        // A snapshot: the swap below changes the list's files while the walk goes on.
        const InstrumentNotifier::Tracks tracks = instruments->tracks;
        for (const auto &track : tracks) {
            // kv hands a mono file back unchanged: asking it costs time and changes nothing.
            if (!isListedTrack(*instruments, *track) || isSilentFile(*track) || isMonoFile(*track) ||
                !track->f2m.empty()) {
                continue;
            }
            co_await offer(track, rebuild);
        }
    } catch (...) {
        flow->setConvertingToMono(false);
        redraw();
        throw;
    }
    flow->setConvertingToMono(false);
    redraw();
}

// False for an unknown kind or when the settings are no array, so kv's mono file is then used.
bool StereoToMono::declinedNow(const QString &kind) const {
    const QString title = optionTitleOf(kind);
    if (title.isEmpty() || !stores_.instruments->stereoMono.is_array()) {
        return false;
    }
    for (const Json &option : stores_.instruments->stereoMono) {
        const Json *optionTitle = option.is_object() ? json::find(option, "title") : nullptr;
        if (optionTitle && json::textForm(optionTitle) == title) {
            const Json *value = json::find(option, "value");
            return value && *value == Json("1");
        }
    }
    return false;
}

// The track is taken by value: this share keeps it alive while kv runs, even if the list drops it.
QCoro::Task<> StereoToMono::offer(std::shared_ptr<Instrument> track, const std::function<void()> &rebuild) {
    const QString path = fileDisplayPath(track->file);
    if (const auto kind = declined_.constFind(path); kind != declined_.constEnd()) {
        if (declinedNow(*kind)) {
            co_return;
        }
        // The choice has changed since the file was declined, so the entry goes and kv is asked
        // again.
        declined_.erase(kind);
    }
    QStringList lines;
    try {
        logDebug(u"Running process with url: "_s + path);
        const auto result = co_await processes_.run(ProcessRequest{.program = converter_,
                                                                   .args = {path},
                                                                   .limit = converterLimit,
                                                                   .limitKind = LimitKind::Kill});
        if (!result) {
            // No result means the time limit ran out; thrown here, it takes the same path as the
            // other failures of one file.
            throw Failure(processTimeoutText(converter_, converterLimit));
        }
        logDebug(u"Process result: "_s + result->stdOut.trimmed());
        if (!result->stdErr.isEmpty()) {
            logDebug(u"Process error: "_s + result->stdErr);
        }
        lines = result->stdOut.split(u'\n');
        if (lines.size() < 2) {
            throw Failure(u"the converter printed fewer than two lines"_s);
        }
    } catch (const CancelledError &) {
        // Cancellation ends the whole pass, while the handler below gives up this file alone.
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error in process: "_s + QString::fromUtf8(error.what()), LogLevel::error);
        co_return;
    }

    const QString kind = lines.at(0);
    const QString monoLine = lines.at(1).trimmed();
    if (!monoLine.contains(u"file://"_s)) {
        co_return;
    }
    const QString monoPath = QUrl::fromPercentEncoding(QString(monoLine).remove(u"file://"_s).toUtf8());
    // kv may take minutes: a track removed or cleared meanwhile stays gone, and so does its file.
    if (!isListedTrack(*stores_.instruments, *track)) {
        logDebug(u"Dropped the mono file of a track no longer listed: "_s + path);
        // Equal paths mean kv handed back the input itself, and removing that would delete the
        // user's own file.
        if (monoPath != path) {
            removeUnusedMonoFile(monoPath);
        }
        co_return;
    }
    if (declinedNow(kind)) {
        logDebug(u"Kept as stereo by the user's choice for "_s + kind + u": "_s + path);
        if (monoPath != path) {
            removeUnusedMonoFile(monoPath);
        }
        declined_.insert(path, kind);
        co_return;
    }

    Json record = Json::object();
    record["type"] = kind;
    // A filled f2m also makes later passes skip this track.
    track->f2m = record;
    track->hasF2m = true;
    track->originalFilePath = path;
    // The old file has to leave the list before track->file is overwritten, since it is the key
    // for the removal and gives the new entry its display name. Nothing waits between these steps,
    // so the list and the track change together.
    stores_.files->removeFile(track->file);
    track->file = ExtendedFile{fileDisplayName(track->file), monoPath};
    stores_.files->addFiles({track->file});
    stores_.instruments->updateInstrument(track);
    if (rebuild) {
        rebuild();
    }
}

} // namespace kavrin
