/*
 * Builds, copies and stores prints. Construction goes through Args, and whatever Args doesn't
 * carry, such as the start and stop times, is assigned to the finished print afterwards by both
 * copyWith and fromJson. A new field therefore has to be added by hand to each of these paths and
 * to toJson.
 */
#include "models/export/print_model.h"

#include "base/utils/log.h"

#include <algorithm>

namespace kavrin {

// A null category list is replaced by a new empty one here, because toJson dereferences the
// pointer without a check.
PrintModel::PrintModel(Args args)
    : index(args.index), name(std::move(args.name)), format(args.format), tracks(std::move(args.tracks)),
      selected(args.selected), fromShortcut(args.fromShortcut), routeOutput(std::move(args.routeOutput)),
      isSetSoloExport(args.isSetSoloExport), favorite(args.favorite),
      categories(args.categories ? std::move(args.categories) : std::make_shared<ExportCategoryList>()),
      selectionTimeline(std::move(args.selectionTimeline)) {}

std::shared_ptr<PrintModel> PrintModel::create(Args args) {
    return std::make_shared<PrintModel>(std::move(args));
}

std::shared_ptr<PrintModel> PrintModel::copyWith() const {
    std::vector<TrackModel> trackCopies;
    trackCopies.reserve(tracks.size());
    for (const TrackModel &track : tracks) {
        // Each track goes through its own copyWith instead of the vector being copied whole, which
        // is what clears the parents.
        trackCopies.push_back(track.copyWith());
    }
    // fromShortcut and selectionTimeline are left out on purpose of the copy's contract, so they
    // take the Args defaults: false and none. The copy is a new notifier that nobody listens to
    // yet.
    auto copy = create({.format = format.copyWith(),
                        .index = index,
                        .name = name,
                        .selected = selected,
                        .tracks = std::move(trackCopies),
                        .categories = categories,
                        .favorite = favorite,
                        .isSetSoloExport = isSetSoloExport,
                        .routeOutput = routeOutput});
    copy->paths = paths;
    copy->audioInfo = audioInfo;
    copy->startTime = startTime;
    copy->stopTime = stopTime;
    return copy;
}

std::vector<TrackModel> PrintModel::getSelectedTracks() const {
    std::vector<TrackModel> chosen;
    // The tracks are copied in their order, so changing a returned one leaves the print as it was.
    std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(chosen),
                 [](const TrackModel &track) { return track.selected; });
    return chosen;
}

bool PrintModel::isNotExportable() const {
    // A track that can't be exported counts only while it is selected, so a print with no selected
    // tracks gives false.
    return std::any_of(tracks.begin(), tracks.end(),
                       [](const TrackModel &track) { return track.selected && !track.isExportable; });
}

void PrintModel::addPaths(const std::vector<QString> &newPaths) {
    // Appends without looking for duplicates, and notifies even when there was nothing to add.
    paths.insert(paths.end(), newPaths.begin(), newPaths.end());
    notifyListeners();
}

void PrintModel::setFormat(const FormatModel &newFormat) {
    format = newFormat;
    notifyListeners();
}

void PrintModel::setFavorites() {
    favorite = !favorite;
    notifyListeners();
}

QString PrintModel::toString() const {
    return QStringLiteral("PrintModel(%1, %2, %3 tracks)").arg(index).arg(name).arg(tracks.size());
}

Json PrintModel::toJson() const {
    Json out = Json::object();
    out["index"] = index;
    out["name"] = name;
    out["categories"] = json::toJsonList(*categories);
    out["format"] = format.toJson();
    out["tracks"] = json::toJsonList(tracks);
    out["selected"] = selected;
    out["paths"] = paths;
    out["favorite"] = favorite;
    out["fromShortcut"] = fromShortcut;
    out["audioInfo"] = audioInfo;
    out["routeOutput"] = json::toJsonOrNull(routeOutput);
    // Worked out afresh from the tracks at each write; fromJson doesn't read it, as the tracks
    // give the answer again.
    out["isNOTExportable"] = isNotExportable();
    out["startTime"] = startTime;
    out["stopTime"] = stopTime;
    // An unset selection is written as null, so the key is present either way.
    out["selectionTimeline"] = selectionTimeline ? *selectionTimeline : Json();
    out["isSetSoloExport"] = isSetSoloExport;
    return out;
}

std::shared_ptr<PrintModel> PrintModel::fromJson(const Json &map) {
    json::requireObject(map, "PrintModel");
    logDebug(QStringLiteral("Creating PrintModel from JSON: ") + json::textForm(json::find(map, "isSetSoloExport")));

    // A missing format reads as an empty one, which fails for want of a channel.
    const std::optional<FormatModel> format = json::readNested(map, "format", FormatModel::fromJson);
    // Without a timeline object in the map the print gets an empty one, not none. A print read
    // back thus has its selectionTimeline set, and PrintJob::of hands on that empty object when
    // recall is on.
    const Json *timeline = json::readObject(map, "selectionTimeline");
    auto print = create({
        .format = format ? *format : FormatModel::fromJson(Json::object()),
        .index = json::readInt(map, "index", 0),
        .name = json::readText(map, "name"),
        .selected = json::readFlag(map, "selected", false),
        .tracks = json::readEach(map, "tracks", TrackModel::fromJson),
        .categories = std::make_shared<ExportCategoryList>(
            json::readEach(map, "categories", ExportCategory::fromJson)),
        .favorite = json::readFlag(map, "favorite", true),
        .fromShortcut = json::readFlag(map, "fromShortcut", false),
        .isSetSoloExport = json::readFlag(map, "isSetSoloExport", true),
        .routeOutput = readRouteOutput(map, "routeOutput"),
        .selectionTimeline = timeline ? *timeline : Json::object(),
    });
    // The times are restored after construction; paths and audioInfo are written by toJson but
    // start out empty here.
    print->startTime = json::readText(map, "startTime");
    print->stopTime = json::readText(map, "stopTime");
    return print;
}

} // namespace kavrin
