/*
 * Runs Pro Tools operations as coroutines on a shared PtslClient and turns its JSON track lists
 * into TrackModel values. An operation pins the repository, registers through connect(), then
 * awaits its client command inside whileOpen(), which checks for closure after the step. The
 * operations differ in where connect() stands relative to the try block, and that decides which
 * failures a caller sees. close() and isClosed() combine the repository's own cancellation with
 * the state of the client, which others may share.
 */
#include "engines/repositories/ptsl_repository.h"

#include "base/async/errors.h"
#include "base/utils/log.h"
#include "ptsl/ptsl_constants.h"
#include "ptsl/ptsl_error_answer.h"
#include "ptsl/ptsl_errors.h"

#include <utility>

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

// The switch has no default, so a compiler that checks enum switches can point out a newly added
// type. Until it gets a case, such a value falls through to audio.
TrackType trackTypeFromPtsl(PtslTrackType type) {
    switch (type) {
    case PtslTrackType::routingFolder: return TrackType::routingFolder;
    case PtslTrackType::aux: return TrackType::aux;
    case PtslTrackType::audio: break;
    }
    return TrackType::audio;
}

// Takes the track by value so that its strings can be moved into the model. The selected flag
// comes from the conversion, not from the track: the caller must know what its query returned.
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
    return trackModelOf(ptslTrackOf(track, conversion.keepParent), conversion);
}

std::vector<TrackModel> trackModelsFromPtsl(const PtslJson &answer, PtslTrackConversion conversion) {
    std::vector<TrackModel> tracks;
    // Bound by non-const reference so each track can be moved from; the list is not read again
    // after the loop.
    for (PtslTrack &track : ptslVisibleTracksOf(answer, conversion.keepParent)) {
        tracks.push_back(trackModelOf(std::move(track), conversion));
    }
    return tracks;
}

// The constructor is public because std::make_shared has to call it, but Made is private, so
// outside code has to go through create(). That guarantees the shared ownership shared_from_this()
// needs. MixExportServices holds references, so the objects behind them must outlive the
// repository.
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

std::shared_ptr<PTSLRepository> PTSLRepository::create(std::shared_ptr<PtslClient> client,
                                                       PtslImportServices services,
                                                       std::chrono::milliseconds registerTimeout) {
    auto repository = std::make_shared<PTSLRepository>(Made{}, std::move(client), std::nullopt, registerTimeout);
    // Import services are no constructor argument; they are put in place before the pointer is
    // handed out, so no caller sees the repository without them. The mix services stay empty here.
    repository->importServices_.emplace(std::move(services));
    return repository;
}

void PTSLRepository::close() {
    // Marked closed before the client is, so a step that ends because the channel went down
    // already finds isClosed() true and unwinds as cancelled.
    closed_.cancel();
    client_->close();
}

bool PTSLRepository::isClosed() const { return closed_.isCancelled() || client_->isClosed(); }

void PTSLRepository::throwIfClosed() const {
    if (isClosed()) {
        throw CancelledError("The connection to Pro Tools was closed while it was in use.");
    }
}

// Holds no `self` of its own, and whileOpen() captures a bare `this`: the calling operation must
// keep the repository alive until this finishes.
QCoro::Task<> PTSLRepository::connect() { co_await whileOpen(client_->connect(registerTimeout_)); }

// Each operation holds the repository in its frame (`self`), so closing or dropping it mid-way
// leaves nothing dangling. A forgiving operation still lets CancelledError through: the caller
// must learn that its owner went away.

QCoro::Task<std::vector<TrackModel>> PTSLRepository::getSelectedTracks() {
    const auto self = shared_from_this();
    // Outside the try block, so a failed registration is not mistaken for an empty selection.
    co_await connect();
    try {
        // Awaited here rather than passed on, so that a failure of the read is thrown inside this
        // try block.
        co_return co_await selectedTracksRead();
    } catch (const CancelledError &) {
        throw;
    } catch (const std::exception &) {
        // Logged by the read; here a failed read counts as no selection.
    }
    co_return std::vector<TrackModel>{};
}

QCoro::Task<std::vector<TrackModel>> PTSLRepository::getAllTracks() {
    const auto self = shared_from_this();
    co_await connect();
    const PtslJson answer = co_await whileOpen(client_->getAllTracks());
    // Every model is marked unselected, even for a track that is selected in Pro Tools, because
    // this query is not about the selection.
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
    // Needs no connect() or error handling of its own, as the list version does both.
    co_await selectTracksList({trackName});
}

// The names are taken by value, here as in the other operations, so they live in the coroutine
// frame across the waits; a reference to a caller's temporary could dangle.
QCoro::Task<> PTSLRepository::selectTracksList(QStringList trackNames) {
    const auto self = shared_from_this();
    try {
        // Inside the try block, unlike in the operations below, so a failed registration is only
        // logged too and the selection command is then not sent.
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
    // Registration is already done at this point, so the handlers below cover the command alone.
    // The CancelledError handler has to stay ahead of the general one, which would log a closure
    // and let the caller carry on.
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
    // With no try block around either step, a failure of connect() or of the command ends the
    // coroutine and is rethrown to whoever awaits it. The operations from here to closeSession()
    // work the same way.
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
    co_await connect();
    try {
        // Only PtslCommandError is caught below, so time-outs and cancellation pass by untouched.
        // If the repository is closed while the command runs, whileOpen() replaces even a refusal
        // with CancelledError.
        co_await whileOpen(client_->openSession(sessionPath));
    } catch (const PtslCommandError &error) {
        // Pro Tools answered and said no: the caller must not go on in whatever session is open.
        const QString raw = errorText(error);
        // The message is decoded: a path in it may hold quotes or backslashes.
        const QString reason = PtslErrorAnswer::fromText(raw.toStdString()).refusal();
        // Falls back to the whole raw text when no refusal could be read from it, so the message
        // never ends at the colon for lack of a decoded reason. A refusal of "File not found"
        // gives "Pro Tools refused to open the session: File not found".
        const QString text = u"Pro Tools refused to open the session: "_s + (reason.isEmpty() ? raw : reason);
        logDebug(text, LogLevel::error);
        // The same exception type is thrown again with the readable text, so callers that catch
        // PtslCommandError still tell a refusal from a lost connection.
        throw PtslCommandError(text);
    }
}

} // namespace kavrin
