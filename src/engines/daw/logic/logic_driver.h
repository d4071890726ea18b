#pragma once

#include "base/async/cancellation.h"
#include "base/async/clock.h"
#include "engines/daw/logic/logic_bounce_scripts.h"
#include "engines/daw/logic/logic_runner.h"
#include "engines/daw/logic/logic_strip_buttons_scripts.h"
#include "engines/repositories/companion_http.h"
#include "engines/repositories/local_server_repository.h"
#include "models/export/print_job.h"
#include "models/export/track_model.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

namespace kavrin {

// What the Logic Pro side is made with.
struct LogicServices {
    Clock &clock;
    ProcessRunner &processes;
    // Held by the automations factory: one lookup of Logic's process name serves all its objects.
    std::shared_ptr<LogicProcessNameCache> processName;
    // A client of the local server with the given bounds (the limits of the call it makes).
    std::function<std::unique_ptr<LocalServerApi>(HttpBounds)> makeLocalServer;
    // The mouse tool the Mixer remediation falls back on.
    QString cliclickPath = QStringLiteral("/usr/local/bin/cliclick");
    // The running program's own path: focusZelta brings it back to the front.
    QString executablePath;
};

// Logic Pro driven through its user interface: the track list, the Mixer's strip buttons, the
// bounce and the export of the selection. Only made by create(): its scripts and waits outlive the
// call that started them. close() (the owning handle going) ends running work with CancelledError
// at its next wait.
class LogicDriver : public std::enable_shared_from_this<LogicDriver> {
    struct Made {
        explicit Made() = default;
    };

public:
    static std::shared_ptr<LogicDriver> create(LogicServices services);
    LogicDriver(Made, LogicServices services);

    void close() { closed_.cancel(); }
    const LogicServices &services() const { return services_; }
    const LogicScriptRunner &runner() const { return runner_; }

    // ---- Track list --------------------------------------------------------------------------

    // /render_mixer may take this long; its answer isn't needed.
    static constexpr std::chrono::seconds renderMixerLimit{60};

    // Every Mixer strip as a track; empty when Logic doesn't run or System Events refused the
    // scrape. Clears any solo first, and warns (a dialog the user closes) about repeated names.
    QCoro::Task<std::vector<TrackModel>> getAllTracks();
    // The selected headers of the Tracks area; empty when none is selected or Logic can't be read.
    QCoro::Task<std::vector<TrackModel>> getSelectedTracks();
    // The project's sample rate in hertz; 44100 when the settings can't be read.
    QCoro::Task<int> getDefaultSampleRate();
    QCoro::Task<> showMixerAndAllTracks();
    QCoro::Task<> showMixerTracksOnly();
    QCoro::Task<QStringList> getTracksNameFromTrackView();
    // Selects exactly the headers named like `tracks` (all of them when every header already is).
    QCoro::Task<> selectTracks(std::vector<TrackModel> tracks);
    // Brings the app itself back to the front; never fails but for CancelledError.
    QCoro::Task<> focusZelta();

    // ---- Mixer strip buttons -----------------------------------------------------------------

    // Solo, mute or un-mute the strips named like the tracks; unSoloTracks clears solo on every
    // strip. Each throws LogicStripActionException when some strips stay out of reach.
    QCoro::Task<> setTracksToSolo(std::vector<TrackModel> tracks);
    QCoro::Task<> setTracksToMute(std::vector<TrackModel> tracks, bool engaged = true);
    QCoro::Task<> unSoloTracks();
    // The local server first, then an AppleScript pass over every target, then, after making the
    // Mixer taller, one more pass. `tracks` absent: every strip.
    QCoro::Task<> setStripButtonsWithRemediation(QString action, QString button, bool engaged,
                                                 std::optional<std::vector<TrackModel>> tracks);
    // The local server's attempt: the names it could not set, or nothing when it can't be used
    // for this request (not there, a failure, an answer that isn't {"failed": [texts]}).
    QCoro::Task<std::optional<QStringList>> runStripPassViaHelper(QString button, bool engaged,
                                                                  std::optional<std::vector<TrackModel>> tracks);
    QCoro::Task<StripPassResult> runStripButtonPass(QString button, bool engaged,
                                                    std::optional<std::vector<TrackModel>> tracks);
    // Drags the divider above the Mixer 140 points up; false when there is no room or no way to drag.
    QCoro::Task<bool> enlargeMixerPane(MixerGeometry mixerGeometry);

    // ---- Bounce ------------------------------------------------------------------------------

    // Bounces the job in Logic's Mixer (or, without "Bounce in Master", exports the selection)
    // and returns the files written. Returns quietly when `stop` is requested at a check point; a
    // failure comes back in the result with a text for the user. Throws only CancelledError.
    QCoro::Task<PrintResult> bounceMix(const PrintJob &job, CancellationToken stop);
    // One bounce of the selected ones of `tracks` in one audio format; the files it wrote.
    QCoro::Task<std::vector<QString>> bounceWithFormat(const PrintJob &job, std::vector<TrackModel> tracks,
                                                       PrintFormat format);
    QCoro::Task<> deselectAll();
    QCoro::Task<> setClickStripMuted(bool muted);
    QCoro::Task<> openBouncePcm(LogicBounceSettings settings);
    QCoro::Task<> setPcmParams(LogicBounceSettings settings, Channel channel);
    QCoro::Task<> setMp3Parameters(LogicBounceSettings settings);
    QCoro::Task<> startBounce(LogicBounceSettings settings, QString fileName);
    // Waits while Logic shows its bounce progress; fails once bounceKillLimit has passed.
    QCoro::Task<> checkIfBounceIsDone();
    // How long a bounce may run before the print fails.
    std::chrono::milliseconds bounceKillLimit = std::chrono::hours(2);

    // ---- Export without master ---------------------------------------------------------------

    // Exports the job's selected tracks once with Logic's export of the selection; the new files
    // named after the print.
    QCoro::Task<std::vector<QString>> bounceWithoutMaster(const PrintJob &job);
    // These start their script and return at once; its failure is only logged.
    QCoro::Task<> openExportMulti();
    QCoro::Task<> openExportSingle();
    QCoro::Task<> setAndStartBounceWithoutMaster(const PrintJob &job);

private:
    // Every file of the job; each one written goes into `paths` at once.
    QCoro::Task<> bounceFiles(const PrintJob &job, std::vector<QString> &paths, CancellationToken stop);
    // A fixed wait on the injected clock; fails with CancelledError once the driver is closed.
    QCoro::Task<> wait(std::chrono::milliseconds duration);

    LogicServices services_;
    LogicScriptRunner runner_;
    CancellationSource closed_;
};

} // namespace kavrin
