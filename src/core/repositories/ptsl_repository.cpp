/*
 * Turns PTSL commands into coroutines and their JSON answers into TrackModels. Every command is
 * preceded by connect(), and the place of that call decides who learns of a failed registration:
 * inside a try block it is logged, outside it reaches the caller. Track lists are parsed and
 * filtered by ptslVisibleTracksOf, then converted one by one by trackModelOf.
 */
#include "core/repositories/ptsl_repository.h"

#include "core/async/errors.h"
#include "core/utils/log.h"
#include "ptsl/ptsl_constants.h"

#include <utility>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

// Audio is also the answer for a value outside the listed cases. Leaving out a default label lets
// the compiler warn when an enumerator is added.
TrackType trackTypeFromPtsl(PtslTrackType type) {
    switch (type) {
    case PtslTrackType::routingFolder: return TrackType::routingFolder;
    case PtslTrackType::aux: return TrackType::aux;
    case PtslTrackType::audio: break;
    }
    return TrackType::audio;
}

// Takes the track by value so that its strings can be moved into the arguments. The selected flag
// comes from the caller's conversion, not from the track, and every track starts out exportable.
TrackModel trackModelOf(PtslTrack track, PtslTrackConversion conversion) {
    TrackModel::Args args;
    args.id = std::move(track.id);
    args.name = std::move(track.name);
    args.type = trackTypeFromPtsl(track.type);
    args.parent = std::move(track.parentFolder);
    args.color = track.color;
    args.selected = conversion.selected;
    args.isExportable = true;
    return TrackModel(std::move(args));
}

} // namespace

TrackModel trackModelFromPtsl(const PtslJson &track, PtslTrackConversion conversion) {
    // keepParent is applied while parsing, so trackModelOf receives a parent that is already kept
    // or empty.
    return trackModelOf(ptslTrackOf(track, conversion.keepParent), conversion);
}

std::vector<TrackModel> trackModelsFromPtsl(const PtslJson &answer, PtslTrackConversion conversion) {
    std::vector<TrackModel> tracks;
    for (PtslTrack &track : ptslVisibleTracksOf(answer, conversion.keepParent)) {
        tracks.push_back(trackModelOf(std::move(track), conversion));
    }
    return tracks;
}

// The client must not be null: the operations dereference it without a check.
PTSLRepository::PTSLRepository(std::shared_ptr<PtslClient> client,
                               std::chrono::milliseconds registerTimeout)
    : client_(std::move(client)), registerTimeout_(registerTimeout) {}

bool PTSLRepository::isInactiveOrHidde(const PtslJson &track) { return ptslTrackIsInactiveOrHidden(track); }

QCoro::Task<> PTSLRepository::connect() { co_await client_->connect(registerTimeout_); }

QCoro::Task<std::vector<TrackModel>> PTSLRepository::getSelectedTracks() {
    // Stays outside the try, so that an unreachable Pro Tools is not mistaken for an empty
    // selection.
    co_await connect();
    try {
        const PtslJson answer = co_await client_->getSelectedTracks();
        co_return trackModelsFromPtsl(answer, {.selected = true, .keepParent = true});
    } catch (const std::exception &error) {
        logDebug(u"Error getting selected tracks: "_s + errorText(error));
    }
    // Reached only after a logged failure, so an empty list can mean either no selection or a
    // failed command.
    co_return std::vector<TrackModel>{};
}

QCoro::Task<std::vector<TrackModel>> PTSLRepository::getAllTracks() {
    co_await connect();
    // Nothing is caught here: a failed command throws instead of looking like a session without
    // tracks.
    const PtslJson answer = co_await client_->getAllTracks();
    co_return trackModelsFromPtsl(answer, {.selected = false, .keepParent = true});
}

QCoro::Task<std::vector<TrackModel>> PTSLRepository::getIndivisualFoldersSelecet() {
    co_await connect();
    const PtslJson answer = co_await client_->getSelectedTracksExcludingTheOnesInRoutingFolders();
    co_return trackModelsFromPtsl(answer, {.selected = true, .keepParent = false});
}

QCoro::Task<> PTSLRepository::selectTracksString(QString trackName) {
    // Goes through the list form, so a single name gets the same handling of failures.
    co_await selectTracksList({trackName});
}

QCoro::Task<> PTSLRepository::selectTracksList(QStringList trackNames) {
    try {
        // Inside the try, unlike in selectAllClipsOnTrack, so a failed registration is logged too
        // and the task still completes normally.
        co_await connect();
        co_await client_->selectTracks(trackNames);
    } catch (const std::exception &error) {
        logDebug(errorText(error));
    }
}

QCoro::Task<> PTSLRepository::selectAllClipsOnTrack(QString trackName) {
    // Moving this into the try would hide a failed registration from the caller.
    co_await connect();
    try {
        co_await client_->selectAllClipsOnTrack(trackName);
    } catch (const std::exception &error) {
        logDebug(u"Error selecting all clips on track: "_s + errorText(error));
    }
}

QCoro::Task<> PTSLRepository::setOpenStateRoutingFolders(bool enabled) {
    co_await connect();
    try {
        co_await client_->setOpenStateRoutingFolders(enabled);
    } catch (const std::exception &error) {
        logDebug(u"Error setting routing folder open state: "_s + errorText(error));
    }
}

QCoro::Task<> PTSLRepository::remaneTargetClips(QString clipName, QString newName, bool renameFile) {
    co_await connect();
    try {
        co_await client_->renameTargetClip(clipName, newName, renameFile);
    } catch (const std::exception &error) {
        logDebug(u"Error renaming target clips: "_s + errorText(error));
    }
}

QCoro::Task<> PTSLRepository::createMemoryLocation() {
    co_await connect();
    // From here to closeSession nothing is caught, so a caller's next step runs only if the
    // command succeeded.
    co_await client_->createMemoryLocation();
}

QCoro::Task<> PTSLRepository::selectMemoryLocation() {
    co_await connect();
    co_await client_->selectMemoryLocation();
}

QCoro::Task<> PTSLRepository::clearMemoryLocation() {
    co_await connect();
    co_await client_->clearMemoryLocation();
}

QCoro::Task<> PTSLRepository::renameTargetTrack(QString currentName, QString newName) {
    co_await connect();
    co_await client_->renameTargetTrack(currentName, newName);
}

QCoro::Task<> PTSLRepository::closeSession() {
    co_await connect();
    co_await client_->closeSession();
}

QCoro::Task<> PTSLRepository::openSession(QString sessionPath) {
    try {
        // Normal completion does not prove that the session is open, since a failed registration
        // and a failed command both end in the log.
        co_await connect();
        co_await client_->openSession(sessionPath);
    } catch (const std::exception &error) {
        logDebug(errorText(error));
    }
}

} // namespace kavrin
