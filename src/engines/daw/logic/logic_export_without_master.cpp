#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "engines/daw/bounce_completion.h"
#include "engines/daw/logic/logic_bounce_scripts.h"
#include "engines/daw/logic/logic_driver.h"

#include <QFileInfo>
#include <QDateTime>
#include <QMap>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The job's first audio format: the export is made once per print, so one format decides its
// settings.
LogicExportSettings exportSettings(const PrintJob &job) {
    const AudioFormatSettings &format = job.formats.front().settings;
    return LogicExportSettings{format.audioFormat,      format.bitDepth,         format.normalize,
                               format.bypassEffects,    format.includeAudioTail, format.includeAutomations,
                               format.addToProject};
}

// Logic names the exported files from the pattern: base file name and print name, nothing between.
QString customText(const PrintJob &job) { return job.baseFileName + job.name; }

// The files in the folder whose names begin with `prefix`, each with what tells a rewrite apart.
QMap<QString, std::pair<qint64, QDateTime>> filesBeginningWith(const QString &folder, const QString &prefix) {
    QMap<QString, std::pair<qint64, QDateTime>> files;
    for (const QString &entry : logicFolderEntries(folder)) {
        const QFileInfo info(folder + u"/"_s + entry);
        if (entry.startsWith(prefix) && info.isFile()) {
            files.insert(entry, {info.size(), info.lastModified()});
        }
    }
    return files;
}

// Runs a script the caller doesn't wait for; it holds its own copy of the runner.
QCoro::Task<> runUnwaited(LogicScriptRunner runner, QString script, QString step) {
    try {
        const ProcessResult result = co_await runner.runLogicScript(std::move(script));
        if (result.exitCode != 0) {
            logDebug(step + u" failed: "_s + result.stdErr.trimmed());
        }
    } catch (const std::exception &error) {
        logDebug(step + u" failed: "_s + errorText(error));
    }
}

} // namespace

QCoro::Task<std::vector<QString>> LogicDriver::bounceWithoutMaster(const PrintJob &job) {
    const auto self = shared_from_this();
    // Before Logic is touched: a print that can't be written changes nothing there.
    const QString folder = logicOutputFolder(job.location, job.name);
    const QString prefix = customText(job);
    const auto before = filesBeginningWith(folder, prefix);

    std::vector<TrackModel> selected;
    std::copy_if(job.tracks.begin(), job.tracks.end(), std::back_inserter(selected),
                 [](const TrackModel &track) { return track.selected; });
    co_await selectTracks(selected);
    co_await wait(400ms);
    if (job.individual) {
        co_await openExportSingle();
    } else {
        co_await openExportMulti();
    }
    co_await wait(600ms);
    co_await setAndStartBounceWithoutMaster(job);
    co_await wait(1500ms);
    co_await checkIfBounceIsDone();
    co_await waitForBounceFileStable(folder, prefix, services().clock, bounceStableDefaultTimeout,
                                     {closed_.token()});

    // New files, and files Logic wrote over.
    std::vector<QString> written;
    const auto after = filesBeginningWith(folder, prefix);
    for (auto file = after.cbegin(); file != after.cend(); ++file) {
        if (before.value(file.key()) != file.value()) {
            written.push_back(folder + u"/"_s + file.key());
        }
    }
    if (written.empty()) {
        throw Failure(u"The export of print \""_s + job.name +
                      u"\" did not produce a finished file "_s + folder + u"/"_s + prefix + u"…"_s);
    }
    co_return written;
}

QCoro::Task<> LogicDriver::openExportMulti() {
    const auto self = shared_from_this();
    startDetached(runUnwaited(runner(), buildOpenExportMultiScript(), u"Opening Logic's export"_s));
    co_return;
}

QCoro::Task<> LogicDriver::openExportSingle() {
    const auto self = shared_from_this();
    startDetached(runUnwaited(runner(), buildOpenExportSingleScript(), u"Opening Logic's export"_s));
    co_return;
}

QCoro::Task<> LogicDriver::setAndStartBounceWithoutMaster(const PrintJob &job) {
    const auto self = shared_from_this();
    co_await wait(400ms);
    const LogicExportSettings settings = exportSettings(job);
    if (settings.audioFormat == AudioFormat::mp3) {
        logDebug(u"Logic without-master export has no MP3 option — exporting WAV instead"_s);
    }
    const QString folder = job.location ? job.location->customDirectory : QString();
    const QString script = buildExportWithoutMasterScript(settings, customText(job), folder);
    logDebug(script);
    startDetached(runUnwaited(runner(), script, u"Filling in Logic's export"_s));
}

} // namespace kavrin
