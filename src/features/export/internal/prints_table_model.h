#pragma once

#include <QString>

#include <memory>
#include <unordered_set>
#include <vector>

namespace kavrin {

class ExportDataModel;
class PrintModel;
class ProviderContainer;

// The prints table without its widgets: the two sections, the selection (one print, a shift range
// within its section, all or none), the favourites (rewritten to the preferences as
// "favoritePrints" on every change), the type and mode switches, renames and deletes, and which
// sections and breakdowns are open. The view rebuilds after each action.
class PrintsTableModel {
public:
    static std::shared_ptr<PrintsTableModel> create(ProviderContainer &providers);

    const std::shared_ptr<ExportDataModel> &data() const { return data_; }

    struct Sections {
        std::vector<std::shared_ptr<PrintModel>> favorites;
        std::vector<std::shared_ptr<PrintModel>> custom;
    };
    // Favourites, then custom prints, each in list order.
    Sections sections() const;
    bool allSelected() const;

    // Clears every print when all are selected; otherwise selects each print that has tracks.
    void toggleAll();
    // Flips the print; with `range`, selects everything from the first selected print of its
    // section to it instead.
    void toggleSelected(const std::shared_ptr<PrintModel> &print, bool range);
    void toggleFavorite(const std::shared_ptr<PrintModel> &print);
    // A favourite asks before it goes; a custom print goes at once.
    static bool deleteAsksFirst(const PrintModel &print);
    void deletePrint(const std::shared_ptr<PrintModel> &print);
    // Quiet: a keystroke notifies nobody, it only rewrites the stored favourites.
    void rename(PrintModel &print, const QString &name);
    // Only a solo print switches between one file and one per track; false when nothing changed.
    bool toggleType(PrintModel &print);
    // Switching the mode leaves the print grouped.
    void toggleMode(PrintModel &print);
    // The print's place in the list, or -1.
    int indexOf(const std::shared_ptr<PrintModel> &print) const;

    bool favoritesExpanded() const { return favoritesExpanded_; }
    bool customExpanded() const { return customExpanded_; }
    void toggleFavoritesExpanded() { favoritesExpanded_ = !favoritesExpanded_; }
    void toggleCustomExpanded() { customExpanded_ = !customExpanded_; }
    bool isBreakdownOpen(const PrintModel &print) const { return openBreakdowns_.contains(&print); }
    void toggleBreakdown(const PrintModel &print);
    // The print has left the list: its breakdown is forgotten.
    void forget(const PrintModel &print) { openBreakdowns_.erase(&print); }

private:
    explicit PrintsTableModel(ProviderContainer &providers);
    void writeFavorites();

    ProviderContainer &providers_;
    std::shared_ptr<ExportDataModel> data_;
    bool favoritesExpanded_ = true;
    bool customExpanded_ = true;
    std::unordered_set<const PrintModel *> openBreakdowns_;
};

// What the content column says of the print's selected tracks: "1 folder", "<s> folders" (all of
// them routing folders), "1 track" or "<s> tracks".
QString printContentText(const PrintModel &print);
// "Interleaved" or "Mono".
QString printFormatText(const PrintModel &print);
// "Solo" or "Mute".
QString printModeText(const PrintModel &print);
// The star shows only on a print with a ticked category.
bool anyCategorySelected(const PrintModel &print);

} // namespace kavrin
