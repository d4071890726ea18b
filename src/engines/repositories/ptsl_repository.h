#pragma once

#include "base/config/endpoints.h"

#include "base/async/cancellation.h"
#include "base/async/clock.h"
#include "base/async/errors.h"
#include "base/async/task_scope.h"
#include "models/export/print_job.h"
#include "models/export/track_model.h"
#include "models/import/import_audio_request.h"
#include "ptsl/ptsl_client.h"
#include "ptsl/ptsl_tracks.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kavrin {

class ProcessRunner;
class DesktopNotification;
class DesktopNotifications;
struct MixFormatEntry;


// What printing needs beside PTSL: the waits, the scripts that watch Pro Tools' bounce window,
// and the "Kavrin is bouncing" notification.
struct MixExportServices {
    Clock &clock;
    // Runs osascript; outlives any script a print leaves running.
    ProcessRunner &processes;
    DesktopNotifications &notifications;
};

// What importing needs beside PTSL: the waits, osascript for the colour palette, and the local
// server, which clicks the palette where Pro Tools' own UI can't be addressed.
struct PtslImportServices {
    Clock &clock;
    ProcessRunner &processes;
    // The configured local server, "http://localhost:<port>", with the user's secret file
    // (Endpoints::localServer()).
    CompanionAddress localServer;
};

// Every Pro Tools operation over PTSL. Each one registers again first (bounded, 8 s by default),
// so a Pro Tools restarted between two operations is picked up without a reset, and each decides
// which failures reach the caller and which are only logged.
//
// Only made by create(): every operation's frame holds the repository, so a print can't outlive
// it. close() calls the work off: each running operation ends with CancelledError at its next
// wait, and no failure of a closed repository is swallowed.
class PTSLRepository : public std::enable_shared_from_this<PTSLRepository> {
    struct Made {
        explicit Made() = default;
    };

public:
    static constexpr std::chrono::milliseconds defaultRegisterTimeout = std::chrono::seconds(8);

    static std::shared_ptr<PTSLRepository>
    create(std::shared_ptr<PtslClient> client,
           std::chrono::milliseconds registerTimeout = defaultRegisterTimeout);
    // A repository that can also print.
    static std::shared_ptr<PTSLRepository>
    create(std::shared_ptr<PtslClient> client, MixExportServices services,
           std::chrono::milliseconds registerTimeout = defaultRegisterTimeout);
    // A repository that can also import.
    static std::shared_ptr<PTSLRepository>
    create(std::shared_ptr<PtslClient> client, PtslImportServices services,
           std::chrono::milliseconds registerTimeout = defaultRegisterTimeout);

    PTSLRepository(Made, std::shared_ptr<PtslClient> client, std::optional<MixExportServices> services,
                   std::chrono::milliseconds registerTimeout);

    PtslClient &client() const { return *client_; }

    // Closes the channel too. Idempotent.
    void close();
    // True once close() was called or the channel was closed by whoever shares it.
    bool isClosed() const;

    // Selected tracks, without inactive or hidden ones. Only a registration failure reaches the
    // caller; a failing command is logged and yields an empty list.
    QCoro::Task<std::vector<TrackModel>> getSelectedTracks();
    QCoro::Task<std::vector<TrackModel>> getAllTracks();
    // The selection without tracks whose routing folder is selected too, each with an empty parent.
    QCoro::Task<std::vector<TrackModel>> getIndivisualFoldersSelecet();

    // Selection failures, registration included, are logged and swallowed.
    QCoro::Task<> selectTracksString(QString trackName);
    QCoro::Task<> selectTracksList(QStringList trackNames);

    // A registration failure reaches the caller; a command failure is logged.
    QCoro::Task<> selectAllClipsOnTrack(QString trackName);
    QCoro::Task<> setOpenStateRoutingFolders(bool enabled);
    QCoro::Task<> remaneTargetClips(QString clipName, QString newName, bool renameFile);

    // Every failure reaches the caller.
    QCoro::Task<> createMemoryLocation();
    QCoro::Task<> selectMemoryLocation();
    QCoro::Task<> clearMemoryLocation();
    QCoro::Task<> renameTargetTrack(QString currentName, QString newName);
    QCoro::Task<> closeSession();

    // A refused opening fails with Pro Tools' reason ("Pro Tools refused to open the session: ...");
    // any other failure (time-out, no connection) reaches the caller unchanged.
    QCoro::Task<> openSession(QString sessionPath);

    // The timeline selection in samples, roll flags as bools.
    QCoro::Task<PtslJson> getSelectionTimeline();
    // Sends a saved selection back; the saved map itself is left as it is.
    QCoro::Task<> setTimelineToSelection(PtslJson savedSelection);
    // The tracks that are not selected in Pro Tools and must be bounced in real time.
    QCoro::Task<QStringList> getOnlineTracks();

    // Prints the job in each of its formats and returns each file it asked Pro Tools for, where
    // Pro Tools writes it. Returns quietly when `stop` is requested at a check point (the user's
    // Stop); a file that could not be bounced, or whose solo or mute could not be reset, ends the
    // print with its text in the result's failure. Throws only CancelledError, when the
    // repository is closed meanwhile.
    QCoro::Task<PrintResult> exportMix(const PrintJob &job, CancellationToken stop = {});

    // Watches Pro Tools' bounce window during a real-time bounce until its countdown has run
    // out, the window never showed one, the user stopped (then it presses Escape), or
    // `exportFailed` says the bounce never started.
    QCoro::Task<> awaitOnlineBounce(CancellationToken stop, CancellationToken exportFailed = {});

    // Imports one group of files as new tracks behind `outputRoute` (or at the session's end),
    // colours them, names them as wanted (unique in the session) and renames their clips as asked.
    // Only the first registration's failure reaches the caller (and CancelledError); any later
    // failure ends the import with success false, its text, and the records made so far.
    QCoro::Task<ImportAudioResponse> importAudioAdvanced(ImportAudioRequest request);

    // The first of `candidates` made from the file `baseName`, removed from the list: exact or
    // numbered ("Kick.1"), else ending in the name (optionally numbered), else containing it.
    // Case-sensitive; under convertAudio the name is cleaned the way Pro Tools cleans it first.
    static std::optional<TrackModel> findAndRemoveMatchingTrack(std::vector<TrackModel> &candidates,
                                                                const QString &baseName,
                                                                AudioOperation operation);

    // "1:02:03" gives 3723, "4:05" 245; none when the text holds no such time.
    static std::optional<int> parseBounceRemainingSeconds(const QString &text);

private:
    QCoro::Task<> connect();
    const MixExportServices &mixServices() const;
    const PtslImportServices &importServices() const;

    // The tracks Pro Tools left selected after an import; unlike getSelectedTracks, a failed read
    // fails, so an import can't pass for one that made no tracks.
    QCoro::Task<std::vector<TrackModel>> newTracksAfterImport();
    // The selected tracks, registered already; a failed read is logged and thrown.
    QCoro::Task<std::vector<TrackModel>> selectedTracksRead();
    // Colours whatever tracks are selected: "None", or "<row>_<column>" of the palette. Never
    // fails for a script's sake; only CancelledError leaves it.
    QCoro::Task<> applyColorToSelectedTracks(QString colorCode);
    QCoro::Task<> colorTracks(QString row, QString column);
    QCoro::Task<> setColorToNone();
    // Opens the palette, clicks, closes it; a failure is logged after `errorPrefix` and the
    // palette closed all the same.
    QCoro::Task<> withColorPalette(std::function<QCoro::Task<>()> click, QString errorPrefix);
    QCoro::Task<> openColorPalette();
    QCoro::Task<> closeColorPalette();
    QCoro::Task<> clickColorPalettePosition(QString row, QString column);
    QCoro::Task<> clickNoneButton();
    // Runs a palette script with no limit; a failing script is logged, not thrown.
    QCoro::Task<> runPaletteScript(QString script);
    void throwIfClosed() const;
    // Awaits one step of an operation; once the repository was closed meanwhile, the step ends
    // with CancelledError whatever it gave, so the operation unwinds instead of going on.
    template<typename T>
    QCoro::Task<T> whileOpen(QCoro::Task<T> step);

    // One bounced file of a print: what exportMix's two bounce modes share.
    struct BounceFile {
        const MixFormatEntry &format;
        std::vector<std::optional<QString>> nameParts;
        QString notificationBody;
        bool offline = true;
        // Solo (true) or mute the `soloed` tracks for the file; `released` are reset afterwards.
        bool solo = true;
        QStringList soloed;
        QStringList released;
    };
    // Every file of the print; each predicted path goes into `paths` before its bounce.
    QCoro::Task<> exportFiles(const PrintJob &job, std::vector<QString> &paths, CancellationToken stop);
    // Solos or mutes, bounces, and resets the solo or mute whether or not the bounce worked.
    QCoro::Task<> bounceFile(const PrintJob &job, std::vector<QString> &paths,
                             const std::vector<MixSource> &mixSources, MixExportOptions options,
                             BounceFile file, DesktopNotification &notification, CancellationToken stop);
    QCoro::Task<> exportSoloedFile(const PrintJob &job, std::vector<QString> &paths,
                                   const std::vector<MixSource> &mixSources, MixExportOptions options,
                                   const BounceFile &file, DesktopNotification &notification,
                                   CancellationToken stop);
    QCoro::Task<> exportMixAndWait(QString predictedPath, MixExportOptions options,
                                   CancellationToken stop, std::vector<MixSource> mixSources,
                                   QString bounceName, bool offline,
                                   std::optional<PtslJson> savedSelection, QString printName);
    QCoro::Task<> setTracksSoloOrMute(bool solo, bool enabled, QStringList trackNames);

    std::shared_ptr<PtslClient> client_;
    std::chrono::milliseconds registerTimeout_;
    std::optional<MixExportServices> mixServices_;
    std::optional<PtslImportServices> importServices_;
    CancellationSource closed_;
};

template<typename T>
QCoro::Task<T> PTSLRepository::whileOpen(QCoro::Task<T> step) {
    return awaitThenCheck(std::move(step), [this] { throwIfClosed(); });
}

// How a PTSL track object becomes a TrackModel.
struct PtslTrackConversion {
    bool selected = false;
    // Keep "parent_folder_name" as the parent; otherwise the parent stays empty.
    bool keepParent = true;
};

// The clean name Pro Tools gives a file's track and clip: under convertAudio every double quote,
// "?" and "/" becomes "_"; otherwise the base name as it is.
QString importCleanName(const QString &baseName, AudioOperation operation);

// The palette scripts. The click script tries the palette cell through Pro Tools' UI and, when
// that can't be addressed, has the local server click its screen point; the None script always
// goes through the local server. Both refuse to click unless Pro Tools is frontmost.
QString colorPaletteClickScript(int row, int column, const CompanionAddress &localServer);
QString noneButtonScript(const CompanionAddress &localServer);

TrackModel trackModelFromPtsl(const PtslJson &track, PtslTrackConversion conversion);
// The answer's "track_list" without inactive or hidden tracks, converted, in Pro Tools' order.
std::vector<TrackModel> trackModelsFromPtsl(const PtslJson &answer, PtslTrackConversion conversion);

} // namespace kavrin
