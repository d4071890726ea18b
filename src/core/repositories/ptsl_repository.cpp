#include "core/repositories/ptsl_repository.h"

#include "core/async/errors.h"
#include "core/utils/log.h"
#include "ptsl/ptsl_constants.h"

#include <utility>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

QString requiredText(const PtslJson &track, const char *key) {
    const auto found = track.find(key);
    if (found == track.end() || !found->is_string()) {
        throw PtslFormatError(std::string("PTSL track has no text \"") + key + "\"");
    }
    return QString::fromStdString(found->get<std::string>());
}

// Absent and null read as none; any other non-text fails.
std::optional<QString> optionalText(const PtslJson &track, const char *key) {
    const auto found = track.find(key);
    if (found == track.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        throw PtslFormatError(std::string("PTSL track has a \"") + key + "\" that is not text");
    }
    return QString::fromStdString(found->get<std::string>());
}

TrackType trackTypeFromPtsl(const QString &type) {
    if (type == QLatin1StringView(ptsl_text::trackTypeRoutingFolder)) {
        return TrackType::routingFolder;
    }
    if (type == QLatin1StringView(ptsl_text::trackTypeAux)) {
        return TrackType::aux;
    }
    return TrackType::audio;
}

quint32 trackColorFromPtsl(const PtslJson &track) {
    const auto found = track.find("color");
    return found != track.end() && found->is_string()
               ? trackColorFromText(QString::fromStdString(found->get<std::string>()))
               : ptslDefaultTrackColor;
}

} // namespace

quint32 trackColorFromText(const QString &text) {
    if (text.size() <= 1) {
        return ptslDefaultTrackColor;
    }
    bool ok = false;
    const quint32 value = text.mid(1).toUInt(&ok, 16);
    return ok ? value : ptslDefaultTrackColor;
}

TrackModel trackModelFromPtsl(const PtslJson &track, PtslTrackConversion conversion) {
    if (!track.is_object()) {
        throw PtslFormatError("PTSL track is not a JSON object");
    }
    TrackModel::Args args;
    args.id = optionalText(track, "id");
    args.name = requiredText(track, "name");
    args.type = trackTypeFromPtsl(requiredText(track, "type"));
    args.parent = conversion.keepParent ? optionalText(track, "parent_folder_name").value_or(QString())
                                        : QString();
    args.color = trackColorFromPtsl(track);
    args.selected = conversion.selected;
    args.isExportable = true;
    return TrackModel(std::move(args));
}

std::vector<TrackModel> trackModelsFromPtsl(const PtslJson &answer, PtslTrackConversion conversion) {
    const auto list = answer.is_object() ? answer.find("track_list") : answer.end();
    if (!answer.is_object() || list == answer.end() || !list->is_array()) {
        throw PtslFormatError("PTSL track list answer has no \"track_list\" list");
    }
    std::vector<TrackModel> tracks;
    for (const PtslJson &track : *list) {
        if (!PTSLRepository::isInactiveOrHidde(track)) {
            tracks.push_back(trackModelFromPtsl(track, conversion));
        }
    }
    return tracks;
}

PTSLRepository::PTSLRepository(Made, std::shared_ptr<PtslClient> client,
                               std::optional<MixExportServices> services,
                               std::chrono::milliseconds registerTimeout)
    : client_(std::move(client)), registerTimeout_(registerTimeout), mixServices_(services) {}

std::shared_ptr<PTSLRepository> PTSLRepository::create(std::shared_ptr<PtslClient> client,
                                                       std::chrono::milliseconds registerTimeout) {
    return std::make_shared<PTSLRepository>(Made{}, std::move(client), std::nullopt, registerTimeout);
}

std::shared_ptr<PTSLRepository> PTSLRepository::create(std::shared_ptr<PtslClient> client,
                                                       MixExportServices services,
                                                       std::chrono::milliseconds registerTimeout) {
    return std::make_shared<PTSLRepository>(Made{}, std::move(client), services, registerTimeout);
}

void PTSLRepository::close() {
    closed_.cancel();
    client_->close();
}

bool PTSLRepository::isClosed() const { return closed_.isCancelled() || client_->isClosed(); }

void PTSLRepository::throwIfClosed() const {
    if (isClosed()) {
        throw CancelledError("The connection to Pro Tools was closed while it was in use.");
    }
}

bool PTSLRepository::isInactiveOrHidde(const PtslJson &track) {
    const auto attributes = track.is_object() ? track.find("track_attributes") : track.end();
    if (!track.is_object() || attributes == track.end() || !attributes->is_object()) {
        return false;
    }
    const auto isSet = [&](const char *key) {
        const auto found = attributes->find(key);
        return found != attributes->end() && *found != ptsl_text::attributeNone;
    };
    return isSet("is_inactive") || isSet("is_hidden");
}

QCoro::Task<> PTSLRepository::connect() { co_await whileOpen(client_->connect(registerTimeout_)); }

// Each operation holds the repository in its frame (`self`), so closing or dropping it mid-way
// leaves nothing dangling. A forgiving operation still lets CancelledError through: the caller
// must learn that its owner went away.

QCoro::Task<std::vector<TrackModel>> PTSLRepository::getSelectedTracks() {
    const auto self = shared_from_this();
    co_await connect();
    try {
        const PtslJson answer = co_await whileOpen(client_->getSelectedTracks());
        co_return trackModelsFromPtsl(answer, {.selected = true, .keepParent = true});
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error getting selected tracks: "_s + errorText(error));
    }
    co_return std::vector<TrackModel>{};
}

QCoro::Task<std::vector<TrackModel>> PTSLRepository::getAllTracks() {
    const auto self = shared_from_this();
    co_await connect();
    const PtslJson answer = co_await whileOpen(client_->getAllTracks());
    co_return trackModelsFromPtsl(answer, {.selected = false, .keepParent = true});
}

QCoro::Task<std::vector<TrackModel>> PTSLRepository::getIndivisualFoldersSelecet() {
    const auto self = shared_from_this();
    co_await connect();
    const PtslJson answer =
        co_await whileOpen(client_->getSelectedTracksExcludingTheOnesInRoutingFolders());
    co_return trackModelsFromPtsl(answer, {.selected = true, .keepParent = false});
}

QCoro::Task<> PTSLRepository::selectTracksString(QString trackName) {
    const auto self = shared_from_this();
    co_await selectTracksList({trackName});
}

QCoro::Task<> PTSLRepository::selectTracksList(QStringList trackNames) {
    const auto self = shared_from_this();
    try {
        co_await connect();
        co_await whileOpen(client_->selectTracks(trackNames));
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(errorText(error));
    }
}

QCoro::Task<> PTSLRepository::selectAllClipsOnTrack(QString trackName) {
    const auto self = shared_from_this();
    co_await connect();
    try {
        co_await whileOpen(client_->selectAllClipsOnTrack(trackName));
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error selecting all clips on track: "_s + errorText(error));
    }
}

QCoro::Task<> PTSLRepository::setOpenStateRoutingFolders(bool enabled) {
    const auto self = shared_from_this();
    co_await connect();
    try {
        co_await whileOpen(client_->setOpenStateRoutingFolders(enabled));
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error setting routing folder open state: "_s + errorText(error));
    }
}

QCoro::Task<> PTSLRepository::remaneTargetClips(QString clipName, QString newName, bool renameFile) {
    const auto self = shared_from_this();
    co_await connect();
    try {
        co_await whileOpen(client_->renameTargetClip(clipName, newName, renameFile));
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(u"Error renaming target clips: "_s + errorText(error));
    }
}

QCoro::Task<> PTSLRepository::createMemoryLocation() {
    const auto self = shared_from_this();
    co_await connect();
    co_await whileOpen(client_->createMemoryLocation());
}

QCoro::Task<> PTSLRepository::selectMemoryLocation() {
    const auto self = shared_from_this();
    co_await connect();
    co_await whileOpen(client_->selectMemoryLocation());
}

QCoro::Task<> PTSLRepository::clearMemoryLocation() {
    const auto self = shared_from_this();
    co_await connect();
    co_await whileOpen(client_->clearMemoryLocation());
}

QCoro::Task<> PTSLRepository::renameTargetTrack(QString currentName, QString newName) {
    const auto self = shared_from_this();
    co_await connect();
    co_await whileOpen(client_->renameTargetTrack(currentName, newName));
}

QCoro::Task<> PTSLRepository::closeSession() {
    const auto self = shared_from_this();
    co_await connect();
    co_await whileOpen(client_->closeSession());
}

QCoro::Task<> PTSLRepository::openSession(QString sessionPath) {
    const auto self = shared_from_this();
    try {
        co_await connect();
        co_await whileOpen(client_->openSession(sessionPath));
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &error) {
        logDebug(errorText(error));
    }
}

} // namespace kavrin
