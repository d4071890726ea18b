#pragma once

#include "models/change_notifier.h"
#include "models/export/export_category.h"
#include "models/export/format_model.h"
#include "models/export/track_model.h"
#include "models/json_read.h"
#include "models/route_output.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

// A named selection of session tracks, bounced in one or more audio formats.
class PrintModel : public ChangeNotifier {
public:
    struct Args {
        FormatModel format;
        int index = 0;
        QString name;
        bool selected = false;
        std::vector<TrackModel> tracks;
        // None gives a new empty list.
        std::shared_ptr<ExportCategoryList> categories;
        bool favorite = false;
        bool fromShortcut = false;
        bool isSetSoloExport = true;
        std::optional<RouteOutput> routeOutput;
        std::optional<Json> selectionTimeline;
    };

    explicit PrintModel(Args args);
    static std::shared_ptr<PrintModel> create(Args args);

    // The number of prints in the list when this one was made.
    int index = 0;
    QString name;
    FormatModel format;
    std::vector<TrackModel> tracks;
    bool selected = false;
    // Made by a system-wide shortcut.
    bool fromShortcut = false;
    // Files its bounces wrote; grows during a bounce, never read from JSON.
    std::vector<QString> paths;
    std::vector<Json> audioInfo;
    // The mix source.
    std::optional<RouteOutput> routeOutput;
    // True solos the print's tracks for the bounce; false mutes them so the rest is bounced.
    bool isSetSoloExport = true;
    bool favorite = false;
    // Shared with every copy made by copyWith: a category added through one shows in all.
    std::shared_ptr<ExportCategoryList> categories;
    // The DAW timeline selection to restore; an object when set.
    std::optional<Json> selectionTimeline;
    QString startTime;
    QString stopTime;

    // A copy with its own format, tracks (parents cleared), route output and path and audio-info
    // lists, sharing the category list; not from a shortcut and without a timeline selection.
    std::shared_ptr<PrintModel> copyWith() const;

    std::vector<TrackModel> getSelectedTracks() const;
    // At least one track is selected and not exportable.
    bool isNotExportable() const;
    void addPaths(const std::vector<QString> &newPaths);
    void setFormat(const FormatModel &newFormat);
    // Turns the favourite flag over; callers store the favourites themselves.
    void setFavorites();

    QString toString() const;
    Json toJson() const;
    // A print read back is a favourite unless the map says otherwise, and carries no paths.
    static std::shared_ptr<PrintModel> fromJson(const Json &map);
};

} // namespace kavrin
