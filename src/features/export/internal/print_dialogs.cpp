/*
 * Prepares a print and opens the add-or-edit dialog on it. Without an index the print is built
 * here from the session's tracks and the export categories, and it is handed to the dialog without
 * being added to the model; with an index it is the model's own print. Either way its categories
 * are first cut down to those still known.
 */
#include "features/export/internal/print_dialogs.h"

#include "base/async/errors.h"
#include "features/export/internal/add_or_edit_print_dialog.h"
#include "models/export/export_category.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/shell/app_context.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// Tracks and categories go in through copyWith(), so the new print gets its own entries instead of
// the session's.
std::shared_ptr<PrintModel> newPrint(const ExportDataModel &model, const ExportCategoryList &exportCategories) {
    // Serves as the new index and, plus one, as the number in the name: with two prints the new
    // one has index 2 and is called "Print 3".
    const int count = int(model.prints().size());
    std::vector<TrackModel> tracks;
    tracks.reserve(model.sessionTracks.size());
    for (const TrackModel &track : model.sessionTracks) {
        tracks.push_back(track.copyWith());
    }
    auto categories = std::make_shared<ExportCategoryList>();
    for (const auto &category : exportCategories) {
        categories->push_back(category->copyWith());
    }
    return PrintModel::create({.format = FormatModel{.channel = Channel::stereo, .individualTracks = false},
                               .index = count,
                               .name = u"Print "_s + QString::number(count + 1),
                               .selected = true,
                               .tracks = std::move(tracks),
                               .categories = std::move(categories)});
}

} // namespace

QCoro::Task<> showAddOrEditPrintDialog(QWidget *anchor, AppContext &context, std::optional<int> index) {
    const auto exportCategories = context.providers.read(exportCategoriesProvider);
    const auto model = context.providers.read(exportProvider);
    std::shared_ptr<PrintModel> print;
    if (!index) {
        print = newPrint(*model, exportCategories->categories());
    } else {
        // The sign is tested before the cast, since -1 as a std::size_t would be a huge number.
        if (*index < 0 || std::size_t(*index) >= model->prints().size()) {
            throw Failure(u"Cannot edit print %1: there are %2 prints"_s.arg(*index).arg(model->prints().size()));
        }
        // Shares the model's object, so the category removal below changes the model's print
        // itself.
        print = model->prints()[std::size_t(*index)];
    }
    // Categories deleted from the export categories leave the print, an edited one at once.
    std::erase_if(*print->categories, [&](const std::shared_ptr<ExportCategory> &category) {
        // Categories are matched by name alone, so a renamed one counts as deleted.
        return std::none_of(exportCategories->categories().begin(), exportCategories->categories().end(),
                            [&](const auto &known) { return known->categoryName == category->categoryName; });
    });
    addOrEditPrintDialog(anchor, context, index, std::move(print));
    co_return;
}

} // namespace kavrin
