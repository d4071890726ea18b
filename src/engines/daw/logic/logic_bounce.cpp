/*
 * Bounces a print from Logic Pro by running AppleScripts in sequence, with pauses between them for
 * the windows to settle. bounceMix wraps bounceFiles, which splits the job into passes by format
 * and, for individual prints, by selected track. bounceWithFormat carries out one pass: it solos
 * or mutes the tracks, fills in the bounce dialog, starts the bounce, waits for window and file,
 * undoes the solo or mute and returns the paths found on disk. Each step relies on the window
 * state left by the one before, so their order can't be changed freely.
 */
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/daw/bounce_completion.h"
#include "engines/daw/logic/logic_bounce_scripts.h"
#include "engines/daw/logic/logic_driver.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>

namespace kavrin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The values are matched by position, so their order has to follow LogicBounceSettings. Method and
// location come from the job, the rest from the format.
LogicBounceSettings bounceSettings(const PrintJob &job, const AudioFormatSettings &format) {
    return LogicBounceSettings{job.method,          job.location,        format.audioFormat,
                               format.bitDepth,     format.sampleRate,   format.normalize,
                               format.mp3Quality,   format.includeAudioTail, format.addToProject,
                               format.bounceSecondCyclePass};
}

std::vector<TrackModel> selectedOf(const std::vector<TrackModel> &tracks) {
    std::vector<TrackModel> selected;
    std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(selected),
                 [](const TrackModel &track) { return track.selected; });
    return selected;
}

bool isFile(const QString &path) { return QFileInfo(path).isFile(); }

void append(std::vector<QString> &paths, const std::vector<QString> &written) {
    paths.insert(paths.end(), written.begin(), written.end());
}

} // namespace

// The lambda holds its own copy of the job and a reference on the driver. bounceFiles takes the
// job by reference and holds no `self`, so it depends on the lambda living until its task has
// ended.
QCoro::Task<PrintResult> LogicDriver::bounceMix(const PrintJob &job, CancellationToken stop) {
    return printResultOf([self = shared_from_this(), job, stop](std::vector<QString> &paths) {
        return self->bounceFiles(job, paths, stop);
    });
}

// Paths are added after each finished pass, so those of earlier formats are already in `paths` if
// a later pass throws.
QCoro::Task<> LogicDriver::bounceFiles(const PrintJob &job, std::vector<QString> &paths, CancellationToken stop) {
    // A print that isn't selected has nothing to bounce.
    if (job.formats.empty()) {
        co_return;
    }
    if (!job.includeMaster) {
        append(paths, co_await bounceWithoutMaster(job));
        co_return;
    }
    // Before Logic is touched, so a print that can't be written leaves nothing soloed.
    logicOutputFolder(job.location, job.name);
    co_await wait(1s);
    for (std::size_t index = 0; index < job.formats.size(); ++index) {
        const PrintFormat &format = job.formats[index];
        // Cancellation is looked at between passes. A bounce that has begun runs to its end, and
        // the return is a normal one that keeps the paths gathered so far.
        if (stop.isCancellationRequested()) {
            logDebug(u"Bounce cancelled — skipping remaining formats for "_s + job.name);
            co_return;
        }
        if (!job.individual) {
            append(paths, co_await bounceWithFormat(job, job.tracks, format));
        } else {
            // Passing a single track makes bounceWithFormat solo or mute just that one and put its
            // name into the file name.
            for (const TrackModel &track : job.tracks) {
                if (stop.isCancellationRequested()) {
                    logDebug(u"Bounce cancelled — skipping remaining tracks for "_s + job.name);
                    co_return;
                }
                if (track.selected) {
                    append(paths, co_await bounceWithFormat(job, {track}, format));
                }
            }
        }
        // The pause falls between formats only: three formats give two pauses of 1.5 s.
        if (index + 1 < job.formats.size()) {
            co_await wait(1500ms);
        }
    }
    co_await wait(1s);
}

QCoro::Task<std::vector<QString>> LogicDriver::bounceWithFormat(const PrintJob &job, std::vector<TrackModel> tracks,
                                                                PrintFormat format) {
    // Keeps the driver alive across the waits, even if its last outside owner lets go meanwhile.
    // The other steps below do the same.
    const auto self = shared_from_this();
    const QString folder = logicOutputFolder(job.location, job.name);
    const std::vector<TrackModel> kept = selectedOf(tracks);
    co_await showMixerAndAllTracks();
    co_await wait(300ms);
    co_await deselectAll();
    co_await wait(500ms);
    // The same `kept` list is soloed or muted here and released after the bounce, so both branches
    // on job.solo have to stay in step.
    if (job.solo) {
        co_await setTracksToSolo(kept);
    } else {
        co_await setTracksToMute(kept);
    }
    co_await setClickStripMuted(true);
    co_await wait(800ms);
    const LogicBounceSettings settings = bounceSettings(job, format.settings);
    // Opens the window that setPcmParams and startBounce then search for by name, so it has to run
    // before them.
    co_await openBouncePcm(settings);
    co_await wait(200ms);
    co_await setPcmParams(settings, job.channel);
    co_await wait(200ms);

    std::vector<std::optional<QString>> parts{job.baseFileName, job.name};
    // This also applies to a mix in which just one track is selected, not only to individual
    // prints.
    if (kept.size() == 1) {
        parts.emplace_back(kept.front().name);
    }
    parts.emplace_back(format.suffix);
    // The folder is listed right before the bounce starts, so files written by earlier passes of
    // the same job count as taken.
    const QString name = uniqueBounceName(joinNameParts(parts), format.suffix,
                                          takenBounceNames(logicFolderEntries(folder)));
    logDebug(u"finalFileName: "_s + name);

    co_await startBounce(settings, name);
    co_await wait(1s);
    // First the bounce window has to be gone, then the file has to be stable. The token lets
    // closing the driver end the second wait.
    co_await checkIfBounceIsDone();
    co_await waitForBounceFileStable(folder, name, services().clock, bounceStableDefaultTimeout,
                                     {closed_.token()});
    co_await setClickStripMuted(false);
    if (job.solo) {
        co_await unSoloTracks();
    } else {
        co_await setTracksToMute(kept, false);
    }

    // What Logic really wrote: the file, or the .L/.R pair of a split mono bounce.
    const QString extension = logicBounceExtension(format.settings.audioFormat);
    const QString whole = folder + u"/"_s + name + extension;
    std::vector<QString> written;
    // For the name "Mix" as WAV this looks for Mix.wav and, if that is missing, for Mix.L.wav and
    // Mix.R.wav. One side alone is enough to count as written.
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
        throw Failure(u"The bounce of print \""_s + job.name + u"\" did not produce a finished file "_s +
                      whole);
    }
    co_return written;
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

// MP3 has its own controls and leaves early, so `channel` matters for WAVE and AIFF only.
QCoro::Task<> LogicDriver::setPcmParams(LogicBounceSettings settings, Channel channel) {
    const auto self = shared_from_this();
    if (settings.audioFormat == AudioFormat::mp3) {
        co_await setMp3Parameters(settings);
        co_return;
    }
    co_await runner().runLogicScript(buildSetPcmParamsScript(
        logicPcmFileType(settings.audioFormat), logicMenuDigits(settings.bitDepth),
        logicMenuDigits(settings.sampleRate), logicPcmFormat(channel),
        settings.addToProject));
}

QCoro::Task<> LogicDriver::setMp3Parameters(LogicBounceSettings settings) {
    const auto self = shared_from_this();
    const LogicMp3Rates rates = logicMp3Rates(settings.mp3Quality);
    co_await runner().runLogicScript(buildSetMp3ParametersScript(rates.mono, rates.stereo));
}

QCoro::Task<> LogicDriver::startBounce(LogicBounceSettings settings, QString fileName) {
    const auto self = shared_from_this();
    // The same directory that logicOutputFolder returned to bounceWithFormat, where a missing
    // location has already thrown; the file is later looked for there.
    const QString folder = settings.location ? settings.location->customDirectory : QString();
    co_await runner().runLogicScript(buildStartBounceScript(fileName, folder));
}

// Polls for the bounce window until it is gone. The time limit is tested only after a check that
// still finds the window, so a bounce that ends just past the limit still passes.
QCoro::Task<> LogicDriver::checkIfBounceIsDone() {
    const auto self = shared_from_this();
    Clock &clock = services().clock;
    const QDateTime started = clock.now();
    const auto limit = bounceKillLimit;
    // Gives the window time to appear. A first check made too early would find none and take the
    // bounce as finished. The two seconds count towards the limit, since `started` is read before
    // them.
    co_await wait(2s);
    const QString script = buildBounceWindowCheckScript();
    while (true) {
        // The answer is read from stdErr because osascript writes the output of AppleScript's
        // `log` there.
        const ProcessResult result = co_await runner().runLogicScript(script);
        // A check that fails finds no window: Logic can't be bouncing then.
        if (result.exitCode != 0 || result.stdErr.trimmed() != u"true"_s) {
            co_return;
        }
        // The count is compared with milliseconds, so bounceKillLimit has to be kept in that unit.
        if (started.msecsTo(clock.now()) >= limit.count()) {
            throw Failure(u"Logic Pro's bounce did not finish within "_s +
                          QString::number(std::chrono::duration_cast<std::chrono::minutes>(limit).count()) +
                          u" minutes."_s);
        }
        co_await wait(300ms);
    }
}

} // namespace kavrin
