/*
 * Runs an import into Logic Pro from permission check to tidying up. A small probe script first
 * decides whether Logic can be controlled, and any blocker is shown to the user and ends the
 * import as an error. After that, tracks sharing a name are renumbered in the run's own copy of
 * the job, Logic's windows are prepared, and the local server gets one request per group of tracks
 * with the same class, route and source folder. Clip renaming and strip silence follow only when
 * the options ask for them and no stop was requested. Public coroutines hold a shared pointer to
 * the engine, so it must be owned by one, as create() arranges.
 */
#include "engines/daw/logic/logic_import_engine.h"

#include "base/async/clock.h"
#include "base/async/detached.h"
#include "base/async/one_shot.h"
#include "base/utils/log.h"
#include "engines/daw/import_colour_maps.h"
#include "engines/daw/import_groups.h"
#include "engines/daw/window_operations.h"
#include "state/providers.h"

#include <QFileInfo>
#include <QLocale>
#include <QHash>
#include <QSet>

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <utility>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 opaqueBlack = 0xFF000000;

// Gives the fewest digits that still read back as the same double, so 0.1 is sent as "0.1" without
// a tail of rounding digits.
QString decimalText(double value) { return QString::number(value, 'g', QLocale::FloatingPointShortest); }

// System Events is asked, not Logic itself: that is what the import's scripts need to be allowed.
QString probeScript() {
    // A missing Logic is an ordinary return value here, not a script error, so whoever reads the
    // result has to look for the NO_LOGIC text as well as the exit code.
    return u"-- kavrin:probeLogicAutomation\n"
           "tell application \"System Events\"\n"
           "\tif not (exists process \"Logic Pro\") then return \"NO_LOGIC\"\n"
           "\treturn name of process \"Logic Pro\"\n"
           "end tell\n"_s;
}

// Turns a failed probe into the text for the user. The tests run from the most specific sign to
// the vaguest, and the first match wins, so their order matters.
QString probeMessage(const ProcessResult &result) {
    if (result.stdOut.trimmed() == u"NO_LOGIC"_s) {
        return u"Logic Pro isn't running.\n\nOpen Logic Pro with a project, then try the import again."_s;
    }
    const QString error = result.stdErr;
    const QString lower = error.toLower();
    const QString automation =
        u"macOS is blocking Zelta from controlling Logic Pro.\n\nOpen System Settings → Privacy & Security "
        "→ Automation → Zelta and turn ON \"Logic Pro\" and \"System Events\". Then quit and reopen Zelta."_s;
    if (error.contains(u"-1743"_s)) {
        return automation;
    }
    // Before the wording test below: macOS words the Accessibility refusal "is not allowed assistive
    // access. (-25211)", which would otherwise send the user to the Automation pane.
    if (error.contains(u"-25211"_s) || lower.contains(u"assistive"_s) || lower.contains(u"accessibility"_s)) {
        return u"Zelta needs Accessibility permission.\n\nOpen System Settings → Privacy & Security → "
               "Accessibility, turn ON Zelta, then reopen it."_s;
    }
    // Catches refusals that arrive without the error number. The shortened "authoriz" covers both
    // "authorized" and "authorization", and the test uses the lower-cased text so capitals don't
    // matter.
    if (lower.contains(u"not authoriz"_s) || lower.contains(u"not allowed"_s)) {
        return automation;
    }
    return u"Zelta couldn't control Logic Pro.\n\nCheck Accessibility and Automation permissions for Zelta in "
           "System Settings, make sure Logic Pro is set to English, then try again.\n\nDetails: "_s +
           error.trimmed();
}

// Carries the result of a detached script run to whoever waits on `outcome`. Everything thrown is
// caught and passed on, since nobody awaits this task and the waiter would otherwise hear of a
// failure only as a timeout. The parameters are values because the run can outlast its starter.
QCoro::Task<> runInto(OneShot<ProcessResult> outcome, LogicScriptRunner runner, QString script) {
    try {
        outcome.setValue(co_await runner.runLogicScript(std::move(script)));
    } catch (...) {
        outcome.setException(std::current_exception());
    }
}


// The Logic colour of a group: its last track's, black and unknown colours as Logic's first swatch.
QString groupColor(const ImportJob &job, const TrackPlaces &group) {
    // Each pass overwrites the last, so a group coloured red then black ends as "2", not as red's
    // number. An empty group also gives "2".
    QString color = u"2"_s;
    for (const std::size_t place : group) {
        const quint32 argb = job.tracks[place].colour;
        color = argb == opaqueBlack ? u"2"_s : logicColorNumberOf(argb).value_or(u"2"_s);
    }
    return color;
}

// Builds the body of one import request. The group must not be empty, because its first track is
// read without a check.
nlohmann::ordered_json importRequest(const ImportJob &job, const TrackPlaces &group) {
    auto paths = nlohmann::ordered_json::array();
    for (const std::size_t place : group) {
        const ImportJobTrack &track = job.tracks[place];
        paths.push_back({{"path", track.path.toStdString()},
                         {"name", track.name.toStdString()},
                         {"file_name", track.oldName.toStdString()}});
    }
    const ImportJobTrack &first = job.tracks[group.front()];
    // The caller groups by route name, so the first track's route holds for the whole group; no
    // route is sent as an empty string.
    const QString route = first.route ? first.route->getDisplayName() : QString();
    const ImportOptions &options = job.options;
    // Only the setting "2" asks for "change"; every other value, an empty one included, falls back
    // to "convert".
    const QString audioOperation = options.importSettingLogic == u"2"_s ? u"change"_s : u"convert"_s;
    return {{"track_paths", std::move(paths)},
            {"color", groupColor(job, group).toStdString()},
            {"routing_destination", route.toStdString()},
            {"audio_operation", audioOperation.toStdString()},
            {"color_option", options.colourStyleLogic.toStdString()}};
}

} // namespace

QList<std::pair<QString, QString>> logicStripSilenceQuery(double threshold, double minimum, double preAttack,
                                                         double postRelease) {
    // The threshold loses its fraction toward zero before it is formatted: -48.7 becomes "-48",
    // where formatting alone would round it to "-49". The three times keep their decimals.
    return {{u"threshold_param"_s, QString::number(std::trunc(threshold), 'f', 0)},
            {u"minimum_param"_s, decimalText(minimum)},
            {u"pre_param"_s, decimalText(preAttack)},
            {u"post_param"_s, decimalText(postRelease)}};
}

std::shared_ptr<LogicImportEngine> LogicImportEngine::create(LogicServices services,
                                                             ShowCantControlLogic showCantControl) {
    return std::make_shared<LogicImportEngine>(Made{}, std::move(services), std::move(showCantControl));
}

// The runner is built from the stored services, not from the moved-from parameter, so services_
// has to stay declared before runner_ in the class.
LogicImportEngine::LogicImportEngine(Made, LogicServices services, ShowCantControlLogic showCantControl)
    : services_(std::move(services)), runner_(services_.processes, services_.processName),
      showCantControl_(std::move(showCantControl)) {}

QCoro::Task<ImportReport> LogicImportEngine::addTrackInBatchLogic(const ImportJob &given, CancellationToken stop,
                                                                  ImportReportSink told) {
    const auto self = shared_from_this();
    // The run's own copy, taken before the first wait: the caller's job may go meanwhile.
    ImportJob job = given;
    if (const auto blocker = co_await blockerShown()) {
        // Failing, not returning: the import queue must not count this session as imported.
        throw LogicNotControllableError(*blocker);
    }
    ImportReport report;
    // Must come before the requests are built, since they take their names from `job`. The sink
    // hears of the renames ahead of the first request, so the caller knows them even if the import
    // fails later.
    report.renames = makeInstrumentNamesUnique(job.tracks);
    if (told && !report.renames.empty()) {
        told(report);
    }

    DawWindowOperations windows(services_.processes);
    const QString logic = co_await runner_.logicProcessName();
    co_await windows.reopenLogic(logic);
    co_await windows.createNewTrackDialog(logic);
    co_await windows.closeMixerLogic(logic);

    const auto localServer = services_.makeLocalServer(HttpBounds{});
    // C++ doesn't allow co_await inside a catch block, so the error is kept here until the tidying
    // request below has been awaited.
    std::exception_ptr failure;
    try {
        // Splits each class by route, then each route by folder. Tracks /x/1.wav and /y/2.wav on
        // route A and /x/3.wav on route B make three requests: A with /x, A with /y, B with /x.
        for (const QString &className : importClassNames(job.classes)) {
            if (stop.isCancellationRequested()) {
                break;
            }
            const TrackPlaces classTracks = importTracksOfClass(job.tracks, className);
            const auto routes = groupedInOrder(job.tracks, classTracks, [](const ImportJobTrack &track) {
                return track.route ? track.route->getDisplayName() : QString();
            });
            for (const TrackPlaces &route : routes) {
                const auto folders = groupedInOrder(job.tracks, route, [](const ImportJobTrack &track) {
                    return QFileInfo(track.path).path();
                });
                for (const TrackPlaces &folder : folders) {
                    if (stop.isCancellationRequested()) {
                        // Leaves only the folder loop. The remaining routes meet the same check
                        // before they post anything, and the class loop then ends, so no further
                        // group is sent.
                        break;
                    }
                    // Awaited one by one, so groups reach Logic in order. A stop request doesn't
                    // interrupt a running call; it takes effect before the next one.
                    co_await localServer->postOrdered(u"/import_audio_logic"_s, importRequest(job, folder));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }

    try {
        // Sent after success, a stop or a failed group alike, so it must stay outside the block
        // above.
        co_await localServer->post(u"/close_color_palette_and_delete_first_track"_s);
    } catch (const std::exception &error) {
        if (!failure) {
            // With no earlier failure, a failed tidy-up is the run's own error and goes to the
            // caller.
            throw;
        }
        // The group's failure is the one the user needs to see.
        logDebug(u"Could not tidy up Logic Pro after a failed import: "_s + errorText(error), LogLevel::error);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    // A stopped run skips both optional steps but still returns its report normally, without an
    // error.
    if (!stop.isCancellationRequested() && job.options.clipRenameSettingLogic == u"2"_s) {
        co_await localServer->post(u"/rename_clips_logic"_s);
    }
    if (!stop.isCancellationRequested() && job.options.stripSilence) {
        co_await stripSilenceLogicPro(job.options);
    }
    co_return report;
}

// Numbers every track whose name occurs more than once, the first one included, and changes
// `tracks` in place. With "Kick", "Kick", "Kick 1", the first becomes "Kick 2" because "Kick 1" is
// taken, the second "Kick 3", and the third stays as it is.
std::vector<ImportRename> LogicImportEngine::makeInstrumentNamesUnique(std::vector<ImportJobTrack> &tracks) {
    QHash<QString, int> counts;
    QSet<QString> taken;
    for (const ImportJobTrack &track : tracks) {
        ++counts[track.name];
        taken.insert(track.name);
    }
    std::vector<ImportRename> renames;
    QHash<QString, int> lastNumber;
    for (std::size_t place = 0; place < tracks.size(); ++place) {
        ImportJobTrack &track = tracks[place];
        const QString name = track.name;
        // The counts are of the names as given and aren't lowered by renaming, so the last of
        // several equal names gets a number too.
        if (counts.value(name) < 2) {
            continue;
        }
        // An unseen name yields 0, so numbering starts at 1; later tracks continue after the last
        // number used instead of searching from the start.
        int number = lastNumber.value(name) + 1;
        while (taken.contains(name + u' ' + QString::number(number))) {
            ++number;
        }
        lastNumber.insert(name, number);
        track.name = name + u' ' + QString::number(number);
        taken.insert(track.name);
        renames.push_back({place, track.name});
    }
    return renames;
}

QCoro::Task<bool> LogicImportEngine::ensureLogicAutomationReady() {
    const auto self = shared_from_this();
    co_return !(co_await blockerShown()).has_value();
}

// Returns the probe's message, or nothing when Logic can be controlled. It resumes only once the
// dialog callback has finished; without a callback the message is still returned, just not shown.
QCoro::Task<std::optional<QString>> LogicImportEngine::blockerShown() {
    const auto self = shared_from_this();
    const auto message = co_await _probeLogicAutomation();
    if (message && showCantControl_) {
        co_await showCantControl_(*message, [self]() -> QCoro::Task<> { co_await self->_openAutomationSettings(); });
    }
    co_return message;
}

// Races the probe script against a time limit, both reporting through the same `outcome`. The
// limit ends only the waiting; it doesn't stop the script.
QCoro::Task<std::optional<QString>> LogicImportEngine::_probeLogicAutomation() {
    const auto self = shared_from_this();
    OneShot<ProcessResult> outcome;
    startDetached(runInto(outcome, runner_, probeScript()));
    // Called off with the answer, or with this frame.
    std::optional<TimeLimit> limit;
    // The script run may already have finished when startDetached() returns, and then no timer is
    // needed.
    if (!outcome.isSet()) {
        limit.emplace(services_.clock, kLogicProbeLimit, [outcome]() mutable {
            outcome.setException(std::make_exception_ptr(TimeoutError(u"The Logic Pro probe timed out"_s)));
        });
    }
    ProcessResult result;
    try {
        result = co_await outcome.wait();
    } catch (const TimeoutError &) {
        co_return u"Logic Pro didn't respond in time.\n\nMake sure it's open and not waiting on a dialog (and that "
                  "you allowed the macOS automation prompt), then try again."_s;
    } catch (const std::exception &error) {
        co_return u"Zelta couldn't reach Logic Pro: "_s + errorText(error);
    }
    // All three signs are needed: a missing Logic can come with exit code 0, so the exit code
    // alone would let it pass as ready.
    if (result.stdOut.trimmed() != u"NO_LOGIC"_s && result.exitCode == 0 &&
        !result.stdErr.contains(u"execution error"_s)) {
        co_return std::nullopt;
    }
    co_return probeMessage(result);
}

QCoro::Task<> LogicImportEngine::_openAutomationSettings() {
    const auto self = shared_from_this();
    co_await services_.processes.run(
        ProcessRequest{u"open"_s, {QString::fromLatin1(kLogicAutomationSettingsUrl)}, {}, std::nullopt,
                       LimitKind::StopWaiting});
}

QCoro::Task<> LogicImportEngine::stripSilenceLogicPro(ImportOptions options) {
    co_await postStripSilence(u"/strip_silence_on_each_tracks_logic"_s,
                              logicStripSilenceQuery(options.stripThresholdLogic, options.stripMinimumLogic,
                                                     options.stripPreAttackLogic, options.stripPostReleaseLogic));
}

// Takes its values from the current instrument settings, not from an import job, and reads them
// before the request is sent.
QCoro::Task<> LogicImportEngine::stripSilenceSelectedTracksLogicPro(ProviderContainer &providers) {
    const auto store = providers.read(instrumentNotifierProvider);
    co_await postStripSilence(
        u"/strip_silence_on_selected_tracks_logic"_s,
        logicStripSilenceQuery(store->stripTresholdLogic, store->minimunTime, store->preAttack, store->postRelease));
}

// Shared by both strip-silence calls. The settings travel in the query with no body, and the
// client lives in this coroutine until the answer arrives.
QCoro::Task<> LogicImportEngine::postStripSilence(QString path, QList<std::pair<QString, QString>> query) {
    const auto self = shared_from_this();
    const auto localServer = services_.makeLocalServer(HttpBounds{});
    co_await localServer->post(path, std::nullopt, query);
}

} // namespace kavrin
