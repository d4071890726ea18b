#pragma once

#include "models/export/export_category.h"
#include "models/export/track_model.h"

#include <QRgb>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace kavrin {

class ExportDataModel;
class PrintModel;
class ProviderContainer;

// The print dialog's picker without its widgets: brings the print up to date with the session
// (the export categories and session tracks it lacks, its routed categories coloured after their
// tracks), filters the tracks shown, and changes the print's selection in place: one track or
// category, a shift range, all shown; a category's tick reaches the tracks its route is fed by.
class PrintPickerModel {
public:
    // The colour of a routed category whose tracks differ in colour.
    static constexpr QRgb kMixedColor = 0xFFFF6B3D;

    // A new print starts with no track selected.
    static std::shared_ptr<PrintPickerModel> create(ProviderContainer &providers, std::shared_ptr<PrintModel> print,
                                                    bool isNewPrint);

    const std::shared_ptr<PrintModel> &print() const { return print_; }
    // Logic Pro is the DAW now: the tracks view toggle shows, and may hide unexportable tracks.
    bool isLogic() const;
    // Positions in the print's tracks of the rows listed now, in list order.
    std::vector<int> shownTrackPositions() const;
    // Case-blind, by name; empty shows every track. In Logic's tracks view, only exportable ones.
    void filterTracks(const QString &text);
    // The category's route is among the export's outputs now.
    bool isValid(const ExportCategory &category) const;
    bool allShownTracksSelected() const;
    // The session tracks that feed the category's source; none for a category without one.
    std::vector<TrackModel> fedTracks(const ExportCategory &category) const;
    // Whether the session's routing is still to be read before a category's source can select
    // tracks: in Pro Tools the tracks' inputs and outputs come only from the bus read.
    bool needsRoutingRead() const;
    // Why the category, selected, selects no track; empty when it selects some or has no source.
    QString emptyCategoryReason(const ExportCategory &category) const;
    bool allCategoriesSelected() const;

    // Each returns whether the selection may have changed (a position out of range, or a shift
    // range with nothing selected to start from, changes nothing).
    bool toggleTrack(int printPosition, bool shift);
    bool toggleCategory(int categoryPosition, bool shift);
    bool toggleAllTracks();
    void toggleAllCategories();

private:
    PrintPickerModel(ProviderContainer &providers, std::shared_ptr<PrintModel> print, bool isNewPrint);
    void showExportableOnly();
    void cascadeCategoryToTracks(const ExportCategory &category);

    ProviderContainer &providers_;
    std::shared_ptr<PrintModel> print_;
    std::shared_ptr<ExportDataModel> data_;
    // None: the print's own track list, so tracks appended to it show at once.
    std::optional<std::vector<int>> shownTracks_;
};

// Appends what the print lacks: the export categories it has no category of that name for, and
// the session tracks it has no track of that id for (unselected); the names of the tracks added.
std::vector<QString> appendMissingCategoriesAndTracks(PrintModel &print, const ExportCategoryList &exportCategories,
                                                      const std::vector<TrackModel> &sessionTracks);
// Colours each routed category after the tracks that feed it, or kMixedColor when they differ.
void colourCategories(PrintModel &print, const ExportDataModel &model);

} // namespace kavrin
