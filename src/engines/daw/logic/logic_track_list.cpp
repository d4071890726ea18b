/*
 * Lists, reads and selects Logic Pro's tracks by running AppleScript passes and turning what they
 * write to standard error into track models. The full listing reads the Tracks area first, then
 * switches the Mixer to all strips, scrapes it and joins the two by track name. Script texts and
 * parsers come from the track list scripts; the coroutines here supply the order, the pauses and
 * the decision which errors may be ignored. Each coroutine keeps a shared pointer to the driver,
 * so the driver outlives its waits.
 */
#include "engines/daw/logic/logic_driver.h"
#include "engines/daw/logic/logic_track_list_scripts.h"
#include "engines/daw/protools/pro_tools_ui_scripts.h"

#include "base/async/errors.h"
#include "base/utils/log.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace kavrin {

namespace {

QString namesText(const std::vector<TrackModel> &tracks) {
    QStringList names;
    for (const TrackModel &track : tracks) {
        names.append(track.name);
    }
    return names.join(u", "_s);
}

} // namespace

// Without a running Logic the list is empty and no script is sent. Otherwise the Mixer is shown
// with every strip for the scrape and put back to its Tracks view at the end. Solo, input and
// output come from the Mixer, while the Tracks area only decides what is exportable.
QCoro::Task<std::vector<TrackModel>> LogicDriver::getAllTracks() {
    const auto self = shared_from_this();
    if (!co_await runner_.runningLogicProcessName()) {
        co_return std::vector<TrackModel>{};
    }
    const QStringList trackViewNames = co_await getTracksNameFromTrackView();
    co_await showMixerAndAllTracks();
    co_await wait(1s);

    // Makes Logic draw every strip, so the scrape reads real names; whatever it answers, the
    // scrape goes on.
    try {
        const std::unique_ptr<LocalServerApi> localServer =
            services_.makeLocalServer(HttpBounds{renderMixerLimit, renderMixerLimit});
        co_await localServer->get(u"/render_mixer"_s);
    } catch (const CancelledError &) {
        // Cancellation has to end the whole listing, while another error here costs no more than a
        // log line.
        throw;
    } catch (const std::exception &error) {
        logDebug(u"render_mixer: "_s + errorText(error));
    }

    const ProcessResult scrape = co_await runner_.runLogicScript(mixerScrapeScript());
    // Comes before the refusal check, so the focus moves on whether or not the scrape worked.
    co_await focusZelta();
    if (systemEventsRefused(scrape.stdErr)) {
        co_return std::vector<TrackModel>{};
    }
    const std::vector<StripRecord> records = parseTrackInfo(scrape.stdErr);
    const bool soloed = std::any_of(records.begin(), records.end(),
                                    [](const StripRecord &record) { return record.value(u"Solo"_s) == u"on"; });
    if (soloed) {
        // A strip left soloed would silence the others in every print; the list is read anyway.
        try {
            co_await unSoloTracks();
        } catch (const CancelledError &) {
            throw;
        } catch (const std::exception &error) {
            logDebug(u"Pre-flight un-solo failed: "_s + errorText(error));
        }
    }

    // Uses the records taken before the un-solo, which is fine because the models carry no solo
    // state.
    std::vector<TrackModel> tracks = tracksFromStripRecords(records, trackViewNames);
    const QStringList repeated = duplicateTrackNames(tracks);
    if (!repeated.isEmpty()) {
        logDebug(u"Duplicate track names found: "_s + repeated.join(u", "_s));
        // The warning doesn't stop the listing: tracks with repeated names are still returned.
        co_await runner_.runLogicScript(duplicateNamesScript());
    }
    logDebug(u"Tracks names: "_s + namesText(tracks));
    logDebug(u"Exportable tracks names: "_s + trackViewNames.join(u", "_s));
    co_await showMixerTracksOnly();
    co_return tracks;
}

QCoro::Task<std::vector<TrackModel>> LogicDriver::getSelectedTracks() {
    const auto self = shared_from_this();
    const ProcessResult result = co_await runner_.runLogicScript(selectedTracksScript());
    // No refusal check is needed: a script that never logged its header line parses to an empty
    // list.
    co_return selectedTracksFromHeaders(result.stdErr);
}

QCoro::Task<int> LogicDriver::getDefaultSampleRate() {
    const auto self = shared_from_this();
    const ProcessResult result = co_await runner_.runLogicScript(sampleRateScript());
    const int rate = sampleRateFromText(result.stdErr);
    logDebug(u"Default sample rate result: "_s + QString::number(rate));
    co_return rate;
}

QCoro::Task<> LogicDriver::showMixerAndAllTracks() {
    const auto self = shared_from_this();
    const ProcessResult result = co_await runner_.runLogicScript(showMixerAndAllTracksScript());
    logDebug(u"showMixerAndAllTracks: "_s + result.stdErr.trimmed());
}

QCoro::Task<> LogicDriver::showMixerTracksOnly() {
    const auto self = shared_from_this();
    co_await runner_.runLogicScript(showMixerTracksOnlyScript());
}

QCoro::Task<QStringList> LogicDriver::getTracksNameFromTrackView() {
    const auto self = shared_from_this();
    const ProcessResult result = co_await runner_.runLogicScript(tracksAreaScript());
    co_return trackNamesFromTrackView(result.stdErr);
}

// Taken by value, so the names stay valid in the coroutine's frame even if the caller's vector
// goes away. Tracks are matched by name alone; their ids play no part.
QCoro::Task<> LogicDriver::selectTracks(std::vector<TrackModel> tracks) {
    const auto self = shared_from_this();
    QStringList targets;
    for (const TrackModel &track : tracks) {
        targets.append(track.name);
    }
    co_await runner_.runLogicScript(buildSelectTracksScript(targets));
}

QCoro::Task<> LogicDriver::focusZelta() {
    const auto self = shared_from_this();
    const auto scripts = ProToolsUiScripts::create(services_.processes, services_.clock, services_.executablePath);
    co_await scripts->focusZelta();
}

} // namespace kavrin
