/*
 * Serves Pro Tools requests from two sources: the selection is read from the local server and
 * turned into track models, while mix exports go to the PTSL repository. Destruction cancels a
 * token and closes the repository, which is how work still under way learns that the object is
 * gone.
 */
#include "engines/daw/protools/pro_tools_automations.h"

#include "base/async/errors.h"
#include "models/local_server/session_answers.h"

namespace kavrin {

std::vector<TrackModel> selectedTracksFromLocalServer(const nlohmann::json &answer) {
    SelectedTracksAnswer read = SelectedTracksAnswer::fromJson(answer);
    std::vector<TrackModel> tracks;
    for (SelectedTracksAnswer::Track &track : read.tracks) {
        TrackModel::Args args;
        args.name = std::move(track.name);
        args.type = trackTypeFromInt(track.type);
        // A track without a colour gets the default one, while a colour that is present is parsed
        // from its text.
        args.color = track.color ? trackColorFromText(*track.color) : ptslDefaultTrackColor;
        args.id = std::move(track.id);
        args.selected = true;
        args.isExportable = true;
        tracks.emplace_back(std::move(args));
    }
    return tracks;
}

// The repository is built from client_, so client_ has to stay declared before repository_ in the
// class: members are initialised in declaration order.
ProToolsAutomations::ProToolsAutomations(Services services,
                                         std::unique_ptr<LocalServerApi> localServer)
    : localServer_(std::move(localServer)),
      client_(std::make_shared<PtslClient>(services.ptslAddress, services.clock)),
      repository_(PTSLRepository::create(
          client_, MixExportServices{services.clock, services.processes, services.notifications})) {}

ProToolsAutomations::~ProToolsAutomations() {
    closed_.cancel();
    repository_->close();
}

QCoro::Task<std::vector<TrackModel>> ProToolsAutomations::getSelectedTracks() {
    // The server pointer and the token are copied into the frame before the wait. After it, the
    // object may already be destroyed, so nothing below touches a member, and the token check ends
    // the call with an error instead.
    const std::shared_ptr<LocalServerApi> localServer = localServer_;
    const CancellationToken closed = closed_.token();
    const HttpResponse response = co_await localServer->getSelectedTracks();
    closed.throwIfCancellationRequested("The Pro Tools automations were closed while reading the selection.");
    co_return selectedTracksFromLocalServer(response.data);
}

// Not a coroutine of its own: the frame that runs is the repository's, which holds the repository.
QCoro::Task<PrintResult> ProToolsAutomations::bounceMix(const PrintJob &job, CancellationToken stop) {
    return repository_->exportMix(job, std::move(stop));
}

} // namespace kavrin
