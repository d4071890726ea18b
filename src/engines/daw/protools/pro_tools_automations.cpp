#include "engines/daw/protools/pro_tools_automations.h"

#include "base/async/errors.h"

namespace kavrin {

namespace {

using namespace Qt::StringLiterals;

[[noreturn]] void typeError(const std::string &what) {
    throw Failure("type error in the selected tracks: " + what);
}

std::optional<QString> textOrNull(const nlohmann::json &entry, const char *key) {
    const auto found = entry.find(key);
    if (found == entry.end() || found->is_null()) {
        return std::nullopt;
    }
    if (!found->is_string()) {
        typeError(std::string("\"") + key + "\" is neither text nor null");
    }
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

std::vector<TrackModel> selectedTracksFromLocalServer(const nlohmann::json &answer) {
    const auto list = answer.is_object() ? answer.find("tracks") : answer.end();
    if (!answer.is_object() || list == answer.end() || !list->is_array()) {
        typeError("the answer has no \"tracks\" list");
    }
    std::vector<TrackModel> tracks;
    for (const nlohmann::json &entry : *list) {
        if (!entry.is_object()) {
            typeError("a track is not an object");
        }
        const auto type = entry.find("type");
        if (type == entry.end() || !type->is_number_integer()) {
            typeError("\"type\" is not an int");
        }
        const auto name = entry.find("name");
        if (name == entry.end() || !name->is_string()) {
            typeError("\"name\" is not text");
        }
        const std::optional<QString> color = textOrNull(entry, "color");
        TrackModel::Args args;
        args.name = QString::fromStdString(name->get<std::string>());
        args.type = trackTypeFromInt(type->get<int>());
        args.color = color ? trackColorFromText(*color) : ptslDefaultTrackColor;
        args.id = textOrNull(entry, "id");
        args.selected = true;
        args.isExportable = true;
        tracks.emplace_back(std::move(args));
    }
    return tracks;
}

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
    const std::shared_ptr<LocalServerApi> localServer = localServer_;
    const CancellationToken closed = closed_.token();
    const HttpResponse response = co_await localServer->getSelectedTracks();
    closed.throwIfCancellationRequested("The Pro Tools automations were closed while reading the selection.");
    co_return selectedTracksFromLocalServer(response.data);
}

// Not a coroutine of its own: the frame that runs is the repository's, which holds the repository.
QCoro::Task<> ProToolsAutomations::bounceMix(std::shared_ptr<ExportDataModel> exportModel,
                                             std::shared_ptr<PrintModel> print,
                                             CancellationToken stop) {
    return repository_->exportMix(std::move(exportModel), std::move(print), std::move(stop));
}

} // namespace kavrin
