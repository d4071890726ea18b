#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/daw/bounce_completion.h"
#include "engines/daw/logic/logic_bounce_scripts.h"
#include "engines/daw/logic/logic_driver.h"
#include "engines/repositories/mix_export_rules.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace kavrin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

struct FormatEntry {
    std::shared_ptr<const MultipleAudioFormatModel> format;
    QString suffix;
};

// The run's formats in order with their file-name suffixes (the Pro Tools engine's rule); without
// formats, one made from the model's own fields.
std::vector<FormatEntry> formatEntries(const ExportDataModel &model) {
    std::vector<FormatEntry> entries;
    if (model.multipleAudioFormats.empty()) {
        entries.push_back({logicOwnFormat(model), QString()});
        return entries;
    }
    const std::vector<MixFormatEntry> suffixes = mixFormatEntries(model);
    if (!model.usePrefixSampleRate) {
        logDebug(u"DEBUG: Skipping first format for prefix sample rate"_s);
    }
    for (std::size_t index = 0; index < model.multipleAudioFormats.size(); ++index) {
        entries.push_back({model.multipleAudioFormats[index], suffixes.at(index).suffix});
    }
    return entries;
}

LogicBounceSettings bounceSettings(const ExportDataModel &model, const MultipleAudioFormatModel &format) {
    return LogicBounceSettings{model.method,          model.location,        format.audioFormat,
                               format.bitDepth,       format.sampleRate,     format.normalize,
                               format.mp3Quality,     format.includeAudioTail, format.addToProject,
                               format.bounceSecondCyclePass};
}

std::vector<TrackModel> selectedOf(const std::vector<TrackModel> &tracks) {
    std::vector<TrackModel> selected;
    std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(selected),
                 [](const TrackModel &track) { return track.selected; });
    return selected;
}

bool isFile(const QString &path) { return QFileInfo(path).isFile(); }

} // namespace

QCoro::Task<> LogicDriver::bounceMix(std::shared_ptr<ExportDataModel> exportModel,
                                     std::shared_ptr<PrintModel> print, CancellationToken stop) {
    const auto self = shared_from_this();
    if (!exportModel->includeMaster) {
        if (print->selected) {
            co_await bounceWithoutMaster(exportModel, print, print->tracks);
        }
        co_return;
    }
    if (!print->selected) {
        co_return;
    }
    // Before Logic is touched, so a print that can't be written leaves nothing soloed.
    logicOutputFolder(*exportModel, print->name);
    co_await wait(1s);
    const std::vector<FormatEntry> entries = formatEntries(*exportModel);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const FormatEntry &entry = entries[index];
        if (stop.isCancellationRequested()) {
            logDebug(u"Bounce cancelled — skipping remaining formats for "_s + print->name);
            co_return;
        }
        if (!print->format.individualTracks) {
            co_await bounceWithFormat(exportModel, print, print->tracks, entry.format, entry.suffix);
        } else {
            // A copy: the print's list may change while a bounce runs.
            const std::vector<TrackModel> tracks = print->tracks;
            for (const TrackModel &track : tracks) {
                if (stop.isCancellationRequested()) {
                    logDebug(u"Bounce cancelled — skipping remaining tracks for "_s + print->name);
                    co_return;
                }
                if (track.selected) {
                    co_await bounceWithFormat(exportModel, print, {track}, entry.format, entry.suffix);
                }
            }
        }
        if (index + 1 < entries.size()) {
            co_await wait(1500ms);
        }
    }
    co_await wait(1s);
}

QCoro::Task<> LogicDriver::bounceWithFormat(std::shared_ptr<ExportDataModel> exportModel,
                                            std::shared_ptr<PrintModel> print,
                                            std::vector<TrackModel> tracks,
                                            std::shared_ptr<const MultipleAudioFormatModel> format,
                                            QString suffix) {
    const auto self = shared_from_this();
    const QString folder = logicOutputFolder(*exportModel, print->name);
    const std::vector<TrackModel> kept = selectedOf(tracks);
    co_await showMixerAndAllTracks();
    co_await wait(300ms);
    co_await deselectAll();
    co_await wait(500ms);
    if (print->isSetSoloExport) {
        co_await setTracksToSolo(kept);
    } else {
        co_await setTracksToMute(kept);
    }
    co_await setClickStripMuted(true);
    co_await wait(800ms);
    const LogicBounceSettings settings = bounceSettings(*exportModel, *format);
    co_await openBouncePcm(settings);
    co_await wait(200ms);
    co_await setPcmParams(settings, print);
    co_await wait(200ms);

    std::vector<std::optional<QString>> parts{exportModel->baseFileName, print->name};
    if (kept.size() == 1) {
        parts.emplace_back(kept.front().name);
    }
    parts.emplace_back(suffix);
    const QString name = uniqueBounceName(joinNameParts(parts), suffix,
                                          takenBounceNames(logicFolderEntries(folder)));
    logDebug(u"finalFileName: "_s + name);

    co_await startBounce(settings, name);
    co_await wait(1s);
    co_await checkIfBounceIsDone();
    co_await waitForBounceFileStable(folder, name, services().clock, bounceStableDefaultTimeout,
                                     {closed_.token()});
    co_await setClickStripMuted(false);
    if (print->isSetSoloExport) {
        co_await unSoloTracks();
    } else {
        co_await setTracksToMute(kept, false);
    }

    // What Logic really wrote: the file, or the .L/.R pair of a split mono bounce.
    const QString extension = logicBounceExtension(format->audioFormat);
    const QString whole = folder + u"/"_s + name + extension;
    std::vector<QString> written;
    if (isFile(whole)) {
        written.push_back(whole);
    } else {
        for (const QString &side : {u".L"_s, u".R"_s}) {
            const QString path = folder + u"/"_s + name + side + extension;
            if (isFile(path)) {
                written.push_back(path);
            }
        }
    }
    if (written.empty()) {
        throw Failure(u"The bounce of print \""_s + print->name + u"\" did not produce a finished file "_s +
                      whole);
    }
    print->addPaths(written);
}

QCoro::Task<> LogicDriver::deselectAll() {
    const auto self = shared_from_this();
    co_await runner().runLogicScript(buildDeselectAllScript());
}

QCoro::Task<> LogicDriver::setClickStripMuted(bool muted) {
    const auto self = shared_from_this();
    co_await runner().runLogicScript(buildSetClickStripMutedScript(muted));
}

QCoro::Task<> LogicDriver::openBouncePcm(LogicBounceSettings settings) {
    const auto self = shared_from_this();
    co_await runner().runLogicScript(buildOpenBouncePcmScript(
        logicBounceModeItem(settings.method), settings.bounceSecondCyclePass,
        settings.includeAudioTail, logicNormalizeItem(settings.normalize)));
}

QCoro::Task<> LogicDriver::setPcmParams(LogicBounceSettings settings,
                                        std::shared_ptr<const PrintModel> print) {
    const auto self = shared_from_this();
    if (settings.audioFormat == AudioFormat::mp3) {
        co_await setMp3Parameters(settings);
        co_return;
    }
    co_await runner().runLogicScript(buildSetPcmParamsScript(
        logicPcmFileType(settings.audioFormat), logicMenuDigits(settings.bitDepth),
        logicMenuDigits(settings.sampleRate), logicPcmFormat(print->format.channel),
        settings.addToProject));
}

QCoro::Task<> LogicDriver::setMp3Parameters(LogicBounceSettings settings) {
    const auto self = shared_from_this();
    const LogicMp3Rates rates = logicMp3Rates(settings.mp3Quality);
    co_await runner().runLogicScript(buildSetMp3ParametersScript(rates.mono, rates.stereo));
}

QCoro::Task<> LogicDriver::startBounce(LogicBounceSettings settings, QString fileName) {
    const auto self = shared_from_this();
    const QString folder = settings.location ? settings.location->customDirectory : QString();
    co_await runner().runLogicScript(buildStartBounceScript(fileName, folder));
}

QCoro::Task<> LogicDriver::checkIfBounceIsDone() {
    const auto self = shared_from_this();
    Clock &clock = services().clock;
    const QDateTime started = clock.now();
    const auto limit = bounceKillLimit;
    co_await wait(2s);
    const QString script = buildBounceWindowCheckScript();
    while (true) {
        const ProcessResult result = co_await runner().runLogicScript(script);
        // A check that fails finds no window: Logic can't be bouncing then.
        if (result.exitCode != 0 || result.stdErr.trimmed() != u"true"_s) {
            co_return;
        }
        if (started.msecsTo(clock.now()) >= limit.count()) {
            throw Failure(u"Logic Pro's bounce did not finish within "_s +
                          QString::number(std::chrono::duration_cast<std::chrono::minutes>(limit).count()) +
                          u" minutes."_s);
        }
        co_await wait(300ms);
    }
}

} // namespace kavrin
