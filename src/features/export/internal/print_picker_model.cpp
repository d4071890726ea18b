/*
 * Keeps a print's categories and tracks in step with the session and changes their selection in
 * place, with no widgets involved. Construction appends what the print lacks, clears the track
 * selection of a new print and then colours the routed categories; the two free functions that
 * append and colour can also run without a picker. Rows are passed around as positions in the
 * print's track list, and an optional list of positions holds the current filter. Category taps go
 * through the route walks over the session's tracks, and the resulting names decide which print
 * tracks follow the tick.
 */
#include "features/export/internal/print_picker_model.h"

#include "engines/daw/protools_data_ops/export_route_tracks.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "state/provider_container.h"
#include "state/providers.h"

#include <QSet>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// ORs all code units together, so a single unit of 0x80 or above leaves a high bit set that later
// characters cannot clear. For example, "é" is 0xE9, which keeps the result at 0x80 or more. Empty
// text counts as ASCII.
bool isAscii(QStringView text) {
    // Without an early way out the loop runs several characters at a time; names are short.
    char16_t seen = 0;
    for (const QChar c : text) {
        seen |= c.unicode();
    }
    return seen < 0x80;
}

// Whether `text` in lower case contains `lowerNeedle`. Between ASCII texts, nearly every track name,
// that is a case-blind match in place, without lowering a copy of each name.
bool lowerCaseContains(const QString &text, const QString &lowerNeedle, bool needleIsAscii) {
    // Both sides have to be ASCII for the shortcut: beyond that range lower-casing may even change
    // a text's length, so the match falls back to a lowered copy.
    if (needleIsAscii && isAscii(text)) {
        return text.contains(lowerNeedle, Qt::CaseInsensitive);
    }
    return text.toLower().contains(lowerNeedle);
}

} // namespace

// Categories go in as copies: a tick in one print must never show in another or in the export
// categories themselves.
std::vector<QString> appendMissingCategoriesAndTracks(PrintModel &print, const ExportCategoryList &exportCategories,
                                                      const std::vector<TrackModel> &sessionTracks) {
    // The category list must exist before this call, since it is dereferenced unchecked; the
    // picker's constructor creates an empty one first.
    ExportCategoryList &categories = *print.categories;
    for (const auto &exportCategory : exportCategories) {
        // Names are compared exactly, case included. The scan covers copies appended earlier in
        // this loop too, so a name that occurs twice among the export categories is added once.
        const bool present = std::any_of(categories.begin(), categories.end(), [&](const auto &category) {
            return category->categoryName == exportCategory->categoryName;
        });
        if (!present) {
            categories.push_back(exportCategory->copyWith());
        }
    }
    std::vector<QString> added;
    // The missing tracks are worked out once, before the first append, so the growing track list
    // does not affect which ones are added.
    for (const TrackModel &missing : sessionTracksMissingFromPrint(print.tracks, sessionTracks)) {
        // New tracks go at the end, so positions already held in a filter still point at the same
        // tracks. They start unselected and exportable whatever the session's track says.
        print.tracks.emplace_back(TrackModel::Args{.category = missing.category,
                                                   .color = missing.color,
                                                   .id = missing.id,
                                                   .input = missing.input,
                                                   .name = missing.name,
                                                   .output = missing.output,
                                                   .selected = false,
                                                   .type = missing.type,
                                                   .isExportable = true,
                                                   .parent = missing.parent});
        added.push_back(missing.name);
    }
    return added;
}

// Only the Pro Tools walk colours, in either DAW: the Logic walk joins the cascade alone.
void colourCategories(PrintModel &print, const ExportDataModel &model) {
    const std::vector<TrackModel> &session = model.sessionTracks;
    const ProToolsRouteWalk walk(session);
    for (const auto &category : *print.categories) {
        if (!category->routeOutput) {
            continue;
        }
        // The walk yields indices into the session's tracks, not the print's, so they may only be
        // used on `session`.
        const std::vector<std::size_t> fed = walk.tracksFeeding(routeKeyOf(*category->routeOutput));
        // The empty check guards `front()` and also decides the colour: a category fed by no track
        // gets the mixed colour, just as one fed by two red tracks and a blue one does.
        const bool shared = !fed.empty() && std::all_of(fed.begin(), fed.end(), [&](std::size_t i) {
            return session[i].color == session[fed.front()].color;
        });
        category->color = shared ? session[fed.front()].color : PrintPickerModel::kMixedColor;
    }
}

std::shared_ptr<PrintPickerModel> PrintPickerModel::create(ProviderContainer &providers, std::shared_ptr<PrintModel> print,
                                                           bool isNewPrint) {
    // The constructor is private, so `std::make_shared` could not reach it.
    return std::shared_ptr<PrintPickerModel>(new PrintPickerModel(providers, std::move(print), isNewPrint));
}

// `print` is moved from in the initialiser list, so the body must use `print_`. Colouring comes
// last so that categories just copied in are coloured as well.
PrintPickerModel::PrintPickerModel(ProviderContainer &providers, std::shared_ptr<PrintModel> print, bool isNewPrint)
    : providers_(providers), print_(std::move(print)), data_(providers.read(exportProvider)) {
    if (!print_->categories) {
        print_->categories = std::make_shared<ExportCategoryList>();
    }
    if (isLogic() && providers_.read(logicTracksViewVisualization)->value()) {
        showExportableOnly();
    }
    appendMissingCategoriesAndTracks(*print_, providers_.read(exportCategoriesProvider)->categories(), data_->sessionTracks);
    if (isNewPrint) {
        for (TrackModel &track : print_->tracks) {
            track.selected = false;
        }
    }
    colourCategories(*print_, *data_);
}

bool PrintPickerModel::isLogic() const {
    return providers_.read(utilityStatesProvider)->currentDaw == Daw::logicpro;
}

// Narrows the rows shown at the moment instead of starting from all tracks, so it combines with a
// text filter: with 0, 2 and 5 shown and 2 not exportable, 0 and 5 remain.
void PrintPickerModel::showExportableOnly() {
    std::vector<int> exportable;
    for (const int position : shownTrackPositions()) {
        if (print_->tracks[std::size_t(position)].isExportable) {
            exportable.push_back(position);
        }
    }
    shownTracks_ = std::move(exportable);
}

std::vector<int> PrintPickerModel::shownTrackPositions() const {
    // A list that is set but empty means no row matches, which differs from no list at all, where
    // every position is returned.
    if (shownTracks_) {
        return *shownTracks_;
    }
    std::vector<int> all(print_->tracks.size());
    std::iota(all.begin(), all.end(), 0);
    return all;
}

void PrintPickerModel::filterTracks(const QString &text) {
    if (!text.isEmpty()) {
        const QString needle = text.toLower();
        const bool needleIsAscii = isAscii(needle);
        std::vector<int> matching;
        // Searches the whole print each time, not the previous result, so shortening the text
        // brings rows back.
        for (std::size_t i = 0; i < print_->tracks.size(); ++i) {
            if (lowerCaseContains(print_->tracks[i].name, needle, needleIsAscii)) {
                matching.push_back(int(i));
            }
        }
        shownTracks_ = std::move(matching);
    } else {
        shownTracks_.reset();
    }
    // Has to follow the text filter, because that step replaces the list this one narrows.
    if (isLogic() && providers_.read(logicTracksViewVisualization)->value()) {
        showExportableOnly();
    }
}

bool PrintPickerModel::isValid(const ExportCategory &category) const {
    if (!category.routeOutput) {
        return false;
    }
    // Routes are matched by display name, so two outputs showing the same name count as the same
    // one.
    const QString name = category.routeOutput->getDisplayName();
    const auto &outputs = providers_.read(routeOutputProvider)->routeOutputsExport;
    return std::any_of(outputs.begin(), outputs.end(),
                       [&](const RouteOutput &output) { return output.getDisplayName() == name; });
}

bool PrintPickerModel::allShownTracksSelected() const {
    const std::vector<int> shown = shownTrackPositions();
    // With no rows shown the answer is false, whereas `allCategoriesSelected` answers true for an
    // empty list.
    return !shown.empty() &&
           std::all_of(shown.begin(), shown.end(), [&](int i) { return print_->tracks[std::size_t(i)].selected; });
}

bool PrintPickerModel::allCategoriesSelected() const {
    const ExportCategoryList &categories = *print_->categories;
    return std::all_of(categories.begin(), categories.end(), [](const auto &category) { return category->selected; });
}

std::vector<TrackModel> PrintPickerModel::fedTracks(const ExportCategory &category) const {
    if (!category.routeOutput) {
        return {};
    }
    const QString key = routeKeyOf(*category.routeOutput);
    std::vector<TrackModel> fed = getTracksFromRouteForCategories(key, *data_);
    // In Logic the results of both walks are joined without removing repeats. The callers here
    // only test for emptiness or gather names in a set, so a track listed twice does no harm.
    if (isLogic()) {
        std::vector<TrackModel> logic = getTracksFromRouteForCategoriesLogic(key, *data_);
        fed.insert(fed.end(), logic.begin(), logic.end());
    }
    return fed;
}

bool PrintPickerModel::needsRoutingRead() const {
    if (providers_.read(utilityStatesProvider)->currentDaw != Daw::protools) {
        return false;
    }
    const ExportCategoryList &categories = *print_->categories;
    const bool bySource = std::any_of(categories.begin(), categories.end(),
                                      [](const auto &category) { return category->routeOutput.has_value(); });
    const auto &tracks = data_->sessionTracks;
    // One track with an output is enough to count the routing as read. An empty session never asks
    // for a read.
    return bySource && !tracks.empty() &&
           std::none_of(tracks.begin(), tracks.end(), [](const TrackModel &track) { return !track.output.isEmpty(); });
}

QString PrintPickerModel::emptyCategoryReason(const ExportCategory &category) const {
    if (!category.selected || !category.routeOutput || !fedTracks(category).empty()) {
        return {};
    }
    const QString source = category.routeOutput->getDisplayName();
    // Reached only when a ticked category with a source feeds from nothing; this separates routing
    // that is still unread from a source that really has no tracks.
    if (needsRoutingRead()) {
        return u"\""_s + source + u"\" selects no track: the session's routing could not be read. Close any open "
                                   "Pro Tools dialog, then press refresh."_s;
    }
    return u"No track of the session is routed to \""_s + source + u"\"."_s;
}

void PrintPickerModel::cascadeCategoryToTracks(const ExportCategory &category) {
    if (!category.routeOutput) {
        return;
    }
    // The fed tracks are copies from the session, so they are tied to the print's tracks by name.
    // Every print track of that name follows the tick, including ones the filter hides, and a
    // track fed to two categories takes the state cascaded last.
    QSet<QString> names;
    for (const TrackModel &track : fedTracks(category)) {
        names.insert(track.name);
    }
    for (TrackModel &track : print_->tracks) {
        if (names.contains(track.name)) {
            track.selected = category.selected;
        }
    }
}

bool PrintPickerModel::toggleCategory(int categoryPosition, bool shift) {
    ExportCategoryList &categories = *print_->categories;
    // The negative test comes first, since the cast would turn -1 into a huge index.
    if (categoryPosition < 0 || std::size_t(categoryPosition) >= categories.size()) {
        return false;
    }
    if (shift) {
        // The range starts at the first selected category in the list, not the last one tapped,
        // and it only selects. With 1 and 4 selected, a shift tap on 3 covers 1 to 3; with only 2
        // selected, a tap on 0 covers 0 to 2.
        const auto anchor = std::find_if(categories.begin(), categories.end(),
                                         [](const auto &category) { return category->selected; });
        if (anchor == categories.end()) {
            return false;
        }
        const int from = int(anchor - categories.begin());
        for (int i = std::min(from, categoryPosition); i <= std::max(from, categoryPosition); ++i) {
            categories[std::size_t(i)]->selected = true;
            cascadeCategoryToTracks(*categories[std::size_t(i)]);
        }
    } else {
        ExportCategory &category = *categories[std::size_t(categoryPosition)];
        // The flip must precede the cascade, which copies the category's new state to the tracks.
        category.selected = !category.selected;
        cascadeCategoryToTracks(category);
    }
    return true;
}

// Changes tracks only; the ticks of categories that feed from them stay as they are.
bool PrintPickerModel::toggleTrack(int printPosition, bool shift) {
    std::vector<TrackModel> &tracks = print_->tracks;
    if (printPosition < 0 || std::size_t(printPosition) >= tracks.size()) {
        return false;
    }
    if (shift) {
        // Over the print's whole order: tracks the search hides are in the range too.
        const auto anchor = std::find_if(tracks.begin(), tracks.end(), [](const TrackModel &t) { return t.selected; });
        if (anchor == tracks.end()) {
            return false;
        }
        const int from = int(anchor - tracks.begin());
        for (int i = std::min(from, printPosition); i <= std::max(from, printPosition); ++i) {
            tracks[std::size_t(i)].selected = true;
        }
    } else {
        tracks[std::size_t(printPosition)].selected = !tracks[std::size_t(printPosition)].selected;
    }
    return true;
}

bool PrintPickerModel::toggleAllTracks() {
    const std::vector<int> shown = shownTrackPositions();
    if (shown.empty()) {
        return false;
    }
    // Read once before the loop, as the loop changes what it measures. With three of four shown
    // tracks selected, all four become selected, and the next call clears them; hidden tracks keep
    // their state.
    const bool all = allShownTracksSelected();
    for (const int i : shown) {
        print_->tracks[std::size_t(i)].selected = !all;
    }
    return true;
}

void PrintPickerModel::toggleAllCategories() {
    const bool all = allCategoriesSelected();
    for (const auto &category : *print_->categories) {
        category->selected = !all;
        // Each category cascades even if its own tick did not change, so clearing all also
        // deselects fed tracks that were ticked by hand.
        cascadeCategoryToTracks(*category);
    }
}

} // namespace kavrin
