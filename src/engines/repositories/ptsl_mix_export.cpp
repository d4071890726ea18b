// PTSLRepository's printing: bouncing one print through ExportMix and waiting for its files.

#include "engines/repositories/ptsl_repository.h"

#include "base/async/detached.h"
#include "base/async/errors.h"
#include "base/utils/log.h"
#include "base/utils/name_utils.h"
#include "engines/daw/bounce_completion.h"
#include "engines/repositories/mix_export_rules.h"
#include "engines/services/applescript_runner.h"
#include "platform/desktop_notifications.h"
#include "ptsl/ptsl_constants.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

constexpr auto pauseAroundPrint = 1s;
constexpr auto pauseBeforeExport = 1s;
constexpr auto pauseBetweenFormats = 300ms;
// Counted from the end of the bounce watch and the grace wait below, not from the start of the
// bounce.
constexpr auto realTimeFileTimeout = 30s;
// With the 250 ms step below this makes at most 40 waits for the ExportMix call to return.
constexpr auto startedCallGrace = 10s;
constexpr auto startedCallPoll = 250ms;
constexpr auto pollScriptLimit = 15s;
constexpr auto escapeScriptLimit = 10s;
// Reaching this limit is no error in itself: the watch just ends, and the wait for the file
// decides.
constexpr auto bounceWatchLimit = 2h;
constexpr auto pollInterval = 1s;
constexpr auto afterCountdownPause = 2s;
// Applies while no countdown has been seen at all, as with a bounce too short to be caught by a
// poll.
constexpr int pollsWithoutCountdown = 20;
// A last countdown of up to 20 seconds counts as nearly finished and needs only 3 quiet polls; a
// higher one needs 12, since the countdown may have dropped out of sight with the bounce still
// running.
constexpr int countdownShort = 20;
constexpr int quietPollsAfterShort = 3;
constexpr int quietPollsAfterLong = 12;

QString withSuffixNote(QString body, const QString &suffix) {
    return suffix.isEmpty() ? body : body + u" ("_s + suffix + u')';
}

// A real-time ExportMix runs beside the bounce-window watcher; this is where it reports back.
// Its failure is kept with its reason, so a Pro Tools that crashed or refused the bounce reads
// as that on the print, at once, and not as a missing file half a minute later.
struct StartedExport {
    bool done = false;
    std::optional<QString> failure;
    // Requested once `failure` is set: every wait for this bounce stops there.
    CancellationSource failed;
};

// Runs detached, so it takes its arguments by value and lets no exception out: nobody awaits it. A
// refusal and an exception both end up as text in `state->failure`.
QCoro::Task<> runStartedExport(std::shared_ptr<PtslClient> client,
                               std::shared_ptr<StartedExport> state, QString name,
                               std::vector<MixSource> mixSources, MixExportOptions options,
                               std::optional<PtslJson> savedSelection) {
    try {
        const ExportMixOutcome outcome = co_await client->exportMix(
            name, std::move(mixSources), std::move(options), false, std::move(savedSelection));
        if (outcome.kind == ExportMixOutcome::Kind::refused) {
            state->failure = outcome.lastError;
        }
    } catch (...) {
        const QString text = errorText(std::current_exception());
        logDebug(u"online exportMix: "_s + text);
        state->failure = text;
    }
    state->done = true;
    // The cancellation comes last, so whoever it wakes finds `failure` and `done` already set.
    if (state->failure) {
        state->failed.cancel();
    }
}

[[noreturn]] void throwRefused(const QString &printName, const QString &bounceName,
                               const QString &reason) {
    throw Failure(u"Pro Tools did not bounce \""_s + bounceName + u"\" of print \""_s + printName +
                  u"\": "_s + reason);
}

[[noreturn]] void throwNoFile(const QString &printName, const QString &predictedPath) {
    throw Failure(u"The bounce of print \""_s + printName + u"\" did not produce a finished file "_s +
                  predictedPath);
}

QString resetText(bool solo, const QStringList &trackNames, const QString &reason) {
    return u"Pro Tools could not "_s + (solo ? u"un-solo "_s : u"un-mute "_s) +
           trackNames.join(u", "_s) + u": "_s + reason;
}

} // namespace

// Throws where a null pointer would otherwise be dereferenced; a repository made for importing
// alone can't print.
const MixExportServices &PTSLRepository::mixServices() const {
    if (!mixServices_) {
        throw StateError("This Pro Tools connection was made without printing services.");
    }
    return *mixServices_;
}

QCoro::Task<PtslJson> PTSLRepository::getSelectionTimeline() {
    const auto self = shared_from_this();
    co_await connect();
    co_return co_await whileOpen(client_->getSelectionTimeline());
}

QCoro::Task<> PTSLRepository::setTimelineToSelection(PtslJson savedSelection) {
    const auto self = shared_from_this();
    co_await connect();
    co_await whileOpen(client_->setTimelinetoSelection(std::move(savedSelection)));
}

// Gives the names of the online tracks; exportFiles uses them to decide which bounces have to run
// in real time.
QCoro::Task<QStringList> PTSLRepository::getOnlineTracks() {
    const auto self = shared_from_this();
    co_await connect();
    co_return ptslOnlineTrackNamesOf(co_await whileOpen(client_->getTracks()));
}

// Reads the first time in the text, as hours, minutes and seconds or as minutes and seconds:
// "1:02:03" gives 3600 + 120 + 3 = 3723 and "4:05" gives 245. Text without a time gives nothing,
// which differs from a countdown at 0.
std::optional<int> PTSLRepository::parseBounceRemainingSeconds(const QString &text) {
    static const QRegularExpression time(uR"((\d+):(\d{1,2})(?::(\d{1,2}))?)"_s);
    const QRegularExpressionMatch match = time.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const int first = match.captured(1).toInt();
    const int second = match.captured(2).toInt();
    // The third group is optional in the pattern; its length is 0 when the text had only two
    // numbers.
    if (match.capturedLength(3) > 0) {
        return first * 3600 + second * 60 + match.captured(3).toInt();
    }
    return first * 60 + second;
}

// Logs a failure and passes it on; whether it ends the print is the caller's choice.
QCoro::Task<> PTSLRepository::setTracksSoloOrMute(bool solo, bool enabled, QStringList trackNames) {
    try {
        if (solo) {
            co_await whileOpen(client_->setTrackSoloState(enabled, trackNames));
        } else {
            co_await whileOpen(client_->setTrackMuteState(enabled, trackNames));
        }
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error: "_s + errorText(error));
        throw;
    }
}

// The lambda holds its own copy of the job and a share in the repository. exportFiles takes the
// job and `paths` by reference, so both have to stay alive until its task ends.
QCoro::Task<PrintResult> PTSLRepository::exportMix(const PrintJob &job, CancellationToken stop) {
    return printResultOf([self = shared_from_this(), job, stop](std::vector<QString> &paths) {
        return self->exportFiles(job, paths, stop);
    });
}

// Goes through the formats and, for an individual print, through the selected tracks within each
// format. Files are bounced strictly one after another, because each one changes the session's
// solo or mute state.
QCoro::Task<> PTSLRepository::exportFiles(const PrintJob &job, std::vector<QString> &paths,
                                          CancellationToken stop) {
    const MixExportServices &services = mixServices();
    // Read ahead of the first bounce, so the recall at the end brings back the timeline as it was
    // before printing.
    const PtslJson savedSelection = co_await getSelectionTimeline();
    logDebug(u"Current Timeline: "_s + QString::fromStdString(ptslBodyText(savedSelection)));
    // Read once; the same list decides between offline and real time for every file of the print.
    const QStringList onlineTracks = co_await getOnlineTracks();
    co_await connect();
    // Owned here for the whole print and shared by its files, so it is released however the print
    // ends.
    const std::unique_ptr<DesktopNotification> notification =
        services.notifications.create(u"Kavrin is bouncing"_s);

    std::vector<MixFormatEntry> formats;
    for (const PrintFormat &format : job.formats) {
        formats.push_back(mixFormatEntryOf(format));
    }
    const std::vector<MixSource> mixSources = mixSourcesFor(job.mixSource);
    QStringList trackNames;
    for (const TrackModel &track : job.tracks) {
        if (track.selected) {
            trackNames << track.name;
        }
    }
    const bool solo = job.solo;
    const bool offlineMethod = job.method != Method::online;

    if (!formats.empty()) {
        co_await whileOpen(services.clock.delay(pauseAroundPrint));
        for (std::size_t j = 0; j < formats.size(); ++j) {
            const MixFormatEntry &format = formats[j];
            // A stop ends the print without an exception and at once: neither the closing pause
            // nor the timeline recall below is run.
            if (stop.isCancellationRequested()) {
                logDebug(u"Bounce cancelled — skipping remaining formats for "_s + job.name);
                co_return;
            }
            MixExportOptions options = mixExportOptions(job.location, format);
            // The export format depends on the job's channel and is set only here; a job without a
            // mix source bounces nothing.
            if (!mixSources.empty()) {
                options.exportFormat = exportFormatFor(job.channel);
                if (!job.individual) {
                    if (stop.isCancellationRequested()) {
                        logDebug(u"Bounce cancelled — skipping "_s + job.name);
                        co_return;
                    }
                    // One online track among the selected ones is enough to bounce the whole print
                    // in real time. An individual print decides this for each track alone.
                    const bool offline = offlineMethod &&
                                         std::none_of(trackNames.begin(), trackNames.end(),
                                                      [&](const QString &name) {
                                                          return onlineTracks.contains(name);
                                                      });
                    co_await bounceFile(
                        job, paths, mixSources, options,
                        {format, {job.baseFileName, job.name, format.suffix},
                         withSuffixNote(u"Bouncing "_s + job.name, format.suffix), offline,
                         solo, trackNames, trackNames},
                        *notification, stop);
                } else {
                    // One file per selected track and format: three tracks with two selected, in
                    // two formats, give four files.
                    for (const TrackModel &track : job.tracks) {
                        if (stop.isCancellationRequested()) {
                            logDebug(u"Bounce cancelled — skipping remaining tracks for "_s +
                                     job.name);
                            co_return;
                        }
                        if (!track.selected) {
                            continue;
                        }
                        // Muting took every track of the print out; a solo only this one.
                        co_await bounceFile(
                            job, paths, mixSources, options,
                            {format, {job.baseFileName, job.name, track.name, format.suffix},
                             withSuffixNote(u"Bouncing track "_s + track.name + u" of "_s + job.name,
                                            format.suffix),
                             offlineMethod && !onlineTracks.contains(track.name), solo,
                             {track.name}, solo ? QStringList{track.name} : trackNames},
                            *notification, stop);
                    }
                }
            }
            // Between formats only; after the last one the longer closing pause follows.
            if (j + 1 < formats.size()) {
                co_await whileOpen(services.clock.delay(pauseBetweenFormats));
            }
        }
        co_await whileOpen(services.clock.delay(pauseAroundPrint));
    }
    if (job.timelineRecall) {
        co_await setTimelineToSelection(savedSelection);
    }
}

// Solos or mutes the tracks, bounces, and takes the solo or mute back whether or not the bounce
// worked. `file.soloed` and `file.released` may differ, as muted individual prints release more
// tracks than they set.
QCoro::Task<> PTSLRepository::bounceFile(const PrintJob &job, std::vector<QString> &paths,
                                         const std::vector<MixSource> &mixSources,
                                         MixExportOptions options, BounceFile file,
                                         DesktopNotification &notification,
                                         CancellationToken stop) {
    try {
        co_await setTracksSoloOrMute(file.solo, true, file.soloed);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &) {
        // Already logged; the bounce goes on and the reset below still runs.
    }
    std::exception_ptr failure;
    try {
        co_await exportSoloedFile(job, paths, mixSources, std::move(options), file, notification, stop);
    } catch (const CancelledError &) {
        // The owner went away and the channel with it: there is nothing left to reset through.
        throw;
    } catch (...) {
        // Kept for later because the reset has to be awaited, and C++ allows no co_await inside a
        // catch block.
        failure = std::current_exception();
    }
    // Reset first, so a failed file never leaves the session soloed or muted. A reset that
    // failed ends the print: the next file would carry the tracks still soloed or muted.
    std::optional<QString> resetFailure;
    try {
        co_await setTracksSoloOrMute(file.solo, false, file.released);
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        resetFailure = resetText(file.solo, file.released, errorText(error));
    }
    if (failure && resetFailure) {
        // The print's own failure stays the first thing the user reads.
        throw Failure(errorText(failure) + u"\n"_s + *resetFailure);
    }
    if (failure) {
        // Passed on unchanged, so the exception keeps its type for the caller.
        std::rethrow_exception(failure);
    }
    if (resetFailure) {
        throw Failure(u"Print \""_s + job.name + u"\": "_s + *resetFailure);
    }
}

// Settles the name and the expected path, then bounces and waits. It relies on bounceFile having
// set the solo or mute state and changes none of it.
QCoro::Task<> PTSLRepository::exportSoloedFile(const PrintJob &job, std::vector<QString> &paths,
                                               const std::vector<MixSource> &mixSources,
                                               MixExportOptions options, const BounceFile &file,
                                               DesktopNotification &notification,
                                               CancellationToken stop) {
    // The same name goes into the export options and into the predicted path; if they differed,
    // the wait would look for a file that Pro Tools doesn't write.
    const QString bounceName = clampBounceName(joinNameParts(file.nameParts), file.format.suffix);
    const MixExportServices &services = mixServices();
    options.name = bounceName;
    notification.show(file.notificationBody);
    co_await whileOpen(services.clock.delay(pauseBeforeExport));
    QString sessionFilePath;
    // The session's path matters only when the bounce goes into the session folder; otherwise the
    // query is skipped and the text stays empty.
    if (options.fileDestination == ptsl_text::fileDestinationSessionFolder) {
        sessionFilePath = (co_await whileOpen(client_->getSessionInfo())).sessionPath;
    }
    const QString path = predictedBouncePath(options, sessionFilePath, bounceName,
                                             file.format.audioFormat);
    // Added before the bounce starts, so the list also holds the path of a file that then fails or
    // is stopped.
    paths.push_back(path);
    if (file.format.audioFormat == AudioFormat::mp3) {
        // Started ahead of the bounce and not awaited, because exportMixAndWait returns only when
        // the bounce is over and the script has to run alongside it.
        startDetached(confirmMp3Metadata(mixServices().processes));
    }
    co_await exportMixAndWait(path, options, stop, mixSources, bounceName, file.offline,
                              job.selectionTimeline, job.name);
    // Skipped when the bounce throws; the notification then lasts until exportFiles lets go of it.
    notification.close();
}

// An offline bounce awaits ExportMix and then the finished file. A real-time one starts ExportMix
// on the side and watches the countdown, so that a stop can reach Pro Tools while it plays. Both
// end in an exception when Pro Tools refuses or no finished file turns up.
QCoro::Task<> PTSLRepository::exportMixAndWait(QString predictedPath, MixExportOptions options,
                                               CancellationToken stop,
                                               std::vector<MixSource> mixSources, QString bounceName,
                                               bool offline, std::optional<PtslJson> savedSelection,
                                               QString printName) {
    Clock &clock = mixServices().clock;
    const QFileInfo file(predictedPath);
    if (offline) {
        // `stop` isn't looked at on this path; a stop during an offline bounce takes effect at the
        // next check in exportFiles.
        const ExportMixOutcome outcome = co_await whileOpen(client_->exportMix(
            bounceName, std::move(mixSources), std::move(options), true, std::move(savedSelection)));
        if (outcome.kind == ExportMixOutcome::Kind::refused) {
            throwRefused(printName, bounceName, outcome.lastError);
        }
        // completeBaseName() drops only the last extension, so "Mix.v2.wav" is awaited as
        // "Mix.v2". Closing the repository ends the wait through the token.
        if (!co_await whileOpen(waitForBounceFileStable(file.path(), file.completeBaseName(), clock,
                                                        bounceStableDefaultTimeout, {closed_.token()}))) {
            throwNoFile(printName, predictedPath);
        }
        co_return;
    }

    // The started call holds the channel, not the repository: closing the repository ends it.
    auto started = std::make_shared<StartedExport>();
    // Both sides share `started`, so the detached call can still report when this coroutine is
    // already gone. The sources and options are moved away here and are no longer usable below.
    startDetached(runStartedExport(client_, started, bounceName, std::move(mixSources),
                                   std::move(options), std::move(savedSelection)));
    // Returns in the same way for a finished, stopped, failed or timed-out watch; the checks below
    // tell these apart.
    co_await awaitOnlineBounce(stop, started->failed.token());
    if (stop.isCancellationRequested()) {
        co_return;
    }
    // Gives the call time to return its verdict once the countdown is over. It ends early when
    // `done` is set, and running out of time isn't an error, as the file is still checked.
    for (std::chrono::milliseconds waited{0}; !started->done && waited < startedCallGrace;
         waited += startedCallPoll) {
        co_await whileOpen(clock.delay(startedCallPoll));
    }
    // Comes before the file wait, so that a known refusal is reported with its reason and without
    // waiting.
    if (started->failure) {
        throwRefused(printName, bounceName, *started->failure);
    }
    const bool stable = co_await whileOpen(
        waitForBounceFileStable(file.path(), file.completeBaseName(), clock, realTimeFileTimeout,
                                {closed_.token(), started->failed.token()}));
    // Checked again because the call may fail during the file wait. That wait then stops early,
    // and without this test its result would read as a missing file.
    if (started->failure) {
        throwRefused(printName, bounceName, *started->failure);
    }
    if (!stable) {
        throwNoFile(printName, predictedPath);
    }
}

// Polls the bounce window about once a second and infers the end from a countdown that was seen
// and then went quiet. It reports nothing itself: the caller looks at its two tokens afterwards.
QCoro::Task<> PTSLRepository::awaitOnlineBounce(CancellationToken stop,
                                                CancellationToken exportFailed) {
    const auto self = shared_from_this();
    const MixExportServices &services = mixServices();
    Clock &clock = services.clock;
    const QDateTime started = clock.now();
    int polls = 0;
    int quietPolls = 0;
    std::optional<int> lastCountdown;
    bool seen = false;
    while (started.msecsTo(clock.now()) <
           std::chrono::duration_cast<std::chrono::milliseconds>(bounceWatchLimit).count()) {
        if (stop.isCancellationRequested()) {
            logDebug(u"Online bounce cancelled — stopping Pro Tools bounce (Escape)"_s);
            // If the Escape script fails, that is logged and the stop still goes through; only a
            // cancellation is passed on.
            try {
                co_await whileOpen(AppleScriptRunner(services.processes)
                                       .runScriptBounded(buildEscapeBounceScript(), escapeScriptLimit));
            } catch (const CancelledError &) {
                throw;
            } catch (const std::exception &error) {
                logDebug(errorText(error));
            }
            co_return;
        }
        if (exportFailed.isCancellationRequested()) {
            co_return;
        }
        std::optional<int> remaining;
        try {
            const std::optional<ProcessResult> result = co_await whileOpen(
                AppleScriptRunner(services.processes)
                    .runScriptBounded(buildBounceWindowPollScript(), pollScriptLimit));
            // No result, a result without the marker and a script that threw all leave `remaining`
            // empty and count as a quiet poll.
            if (result) {
                // The last marker is the one that counts, and only the text after it is parsed, so
                // digits earlier in the output can't pass for the countdown.
                const qsizetype marker = result->stdErr.lastIndexOf(QLatin1StringView(bouncingMarker));
                if (marker >= 0) {
                    remaining = parseBounceRemainingSeconds(
                        result->stdErr.mid(marker + qsizetype(std::strlen(bouncingMarker))));
                }
            }
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            logDebug(errorText(error));
        }
        // A countdown at 0:00 is as quiet as a missing one. After a last value of 0:08 the watch
        // ends on the third quiet poll in a row and a two-second pause; after 5:00 it takes
        // twelve.
        if (!remaining || *remaining < 1) {
            if (seen) {
                ++quietPolls;
                if (lastCountdown.value_or(0) <= countdownShort && quietPolls >= quietPollsAfterShort) {
                    logDebug(u"Online bounce finished (countdown reached ~0)"_s);
                    co_await whileOpen(clock.delay(afterCountdownPause));
                    co_return;
                }
                if (lastCountdown.value_or(0) > countdownShort && quietPolls >= quietPollsAfterLong) {
                    co_return;
                }
            } else if (polls >= pollsWithoutCountdown) {
                co_return;
            }
            co_await whileOpen(clock.delay(pollInterval));
        } else {
            co_await whileOpen(clock.delay(pollInterval));
            // A countdown that comes back starts the quiet count over, so only uninterrupted quiet
            // polls end the watch.
            quietPolls = 0;
            seen = true;
            lastCountdown = remaining;
        }
        ++polls;
    }
}

// Started detached, so an exception leaving here would reach nobody. The runner is held by
// reference and has to live until the script has ended.
QCoro::Task<> confirmMp3Metadata(ProcessRunner &processes) {
    try {
        const ProcessResult result =
            co_await AppleScriptRunner(processes).runScript(buildConfirmMp3MetadataScript());
        if (result.exitCode != 0) {
            logDebug(u"MP3 metadata auto-confirm AppleScript error: "_s + result.stdErr);
        }
    } catch (const std::exception &error) {
        logDebug(u"MP3 metadata auto-confirm failed: "_s + errorText(error));
    }
}

} // namespace kavrin
