/*
 * Applies the table's actions to the shared export model and answers the view's questions from it,
 * keeping no print list of its own. Selection, name, type and mode live on the prints and are read
 * afresh; only the folded sections and open breakdowns are kept here. Selection changes notify the
 * print's listeners, while name, type and mode changes send no notice. Starring, deleting and
 * renaming store the favourites last, so the write sees the new state.
 */
#include "features/export/internal/prints_table_model.h"

#include "engines/daw/protools_data_ops/export_settings_local.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

std::shared_ptr<PrintsTableModel> PrintsTableModel::create(ProviderContainer &providers) {
    return std::shared_ptr<PrintsTableModel>(new PrintsTableModel(providers));
}

// The providers are held by reference and must outlive this object, since writeFavorites goes back
// to them for the preferences on each write.
PrintsTableModel::PrintsTableModel(ProviderContainer &providers)
    : providers_(providers), data_(providers.read(exportProvider)) {}

PrintsTableModel::Sections PrintsTableModel::sections() const {
    Sections sections;
    for (const auto &print : data_->prints()) {
        (print->favorite ? sections.favorites : sections.custom).push_back(print);
    }
    return sections;
}

bool PrintsTableModel::allSelected() const {
    const auto &prints = data_->prints();
    // all_of is true for an empty range, so without the first check a list with no prints would
    // count as fully selected.
    return !prints.empty() && std::all_of(prints.begin(), prints.end(), [](const auto &print) { return print->selected; });
}

void PrintsTableModel::toggleAll() {
    // A copy, so the loop keeps its own prints even if a notified listener changes the model's
    // list.
    const std::vector<std::shared_ptr<PrintModel>> prints = data_->prints();
    // Taken before the loop, since clearing the first print would already turn the answer to
    // false.
    const bool all = allSelected();
    for (const auto &print : prints) {
        if (all) {
            print->selected = false;
            print->notifyListeners();
        } else if (!print->getSelectedTracks().empty()) {
            print->selected = true;
            print->notifyListeners();
        }
    }
}

void PrintsTableModel::toggleSelected(const std::shared_ptr<PrintModel> &print, bool range) {
    if (!range) {
        print->selected = !print->selected;
        print->notifyListeners();
        return;
    }
    std::vector<std::shared_ptr<PrintModel>> section;
    for (const auto &other : data_->prints()) {
        if (other->favorite == print->favorite) {
            section.push_back(other);
        }
    }
    // The anchor is the topmost selected print, not the last one clicked; with none selected in
    // the section, the call changes nothing.
    const auto anchor = std::find_if(section.begin(), section.end(), [](const auto &other) { return other->selected; });
    const auto clicked = std::find(section.begin(), section.end(), print);
    if (anchor == section.end() || clicked == section.end()) {
        return;
    }
    // By value: minmax of two temporaries would hand back references to them.
    const auto anchorAt = anchor - section.begin();
    const auto clickedAt = clicked - section.begin();
    // Works in either direction and only adds: with places 1 and 4 selected and 3 clicked, 1 to 3
    // become selected and 4 stays so.
    for (auto i = std::min(anchorAt, clickedAt); i <= std::max(anchorAt, clickedAt); ++i) {
        section[std::size_t(i)]->selected = true;
        section[std::size_t(i)]->notifyListeners();
    }
}

void PrintsTableModel::toggleFavorite(const std::shared_ptr<PrintModel> &print) {
    print->setFavorites();
    writeFavorites();
}

bool PrintsTableModel::deleteAsksFirst(const PrintModel &print) { return print.favorite; }

void PrintsTableModel::deletePrint(const std::shared_ptr<PrintModel> &print) {
    data_->removePrint(print);
    // A deleted favourite no longer counts as one; a custom print stays a custom one.
    if (print->favorite) {
        print->setFavorites();
    }
    // Open breakdowns are keyed by address, which a later print could reuse and then appear
    // already open.
    forget(*print);
    writeFavorites();
}

void PrintsTableModel::rename(PrintModel &print, const QString &name) {
    print.name = name;
    writeFavorites();
}

bool PrintsTableModel::toggleType(PrintModel &print) {
    if (!print.isSetSoloExport) {
        return false;
    }
    print.format.individualTracks = !print.format.individualTracks;
    return true;
}

void PrintsTableModel::toggleMode(PrintModel &print) {
    // One file per track goes with solo mode, the rule toggleType guards, so the flag is cleared
    // whichever way the mode switches.
    print.format.individualTracks = false;
    print.isSetSoloExport = !print.isSetSoloExport;
}

int PrintsTableModel::indexOf(const std::shared_ptr<PrintModel> &print) const {
    const auto &prints = data_->prints();
    const auto found = std::find(prints.begin(), prints.end(), print);
    return found == prints.end() ? -1 : int(found - prints.begin());
}

void PrintsTableModel::toggleBreakdown(const PrintModel &print) {
    if (!openBreakdowns_.erase(&print)) {
        openBreakdowns_.insert(&print);
    }
}

void PrintsTableModel::writeFavorites() { writeFavoritePrints(*providers_.preferences(), *data_); }

QString printContentText(const PrintModel &print) {
    const std::vector<TrackModel> chosen = print.getSelectedTracks();
    const auto s = qsizetype(chosen.size());
    const auto r = qsizetype(std::count_if(chosen.begin(), chosen.end(), [](const TrackModel &track) {
        return track.type == TrackType::routingFolder;
    }));
    if (r == 1 && s == 1) {
        return u"1 folder"_s;
    }
    // An empty selection has both counts at 0 and reads "0 folders"; three chosen with two routing
    // folders fall through to "3 tracks".
    if (r == s) {
        return u"%1 folders"_s.arg(s);
    }
    if (s == 1) {
        return u"1 track"_s;
    }
    return u"%1 tracks"_s.arg(s);
}

QString printFormatText(const PrintModel &print) {
    return print.format.channel == Channel::stereo ? u"Interleaved"_s : u"Mono"_s;
}

QString printModeText(const PrintModel &print) { return print.isSetSoloExport ? u"Solo"_s : u"Mute"_s; }

bool anyCategorySelected(const PrintModel &print) {
    // A missing category list or a null entry counts as unticked.
    return print.categories && std::any_of(print.categories->begin(), print.categories->end(),
                                           [](const auto &category) { return category && category->selected; });
}

} // namespace kavrin
