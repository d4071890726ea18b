#pragma once

#include "base/async/task_scope.h"
#include "features/export/internal/print_picker_model.h"

#include <QRgb>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QListView;
class QVBoxLayout;

namespace kavrin {

class ElegantToggle;
class ExportCategory;
class ExportDataModel;
class PrintModel;
class ZeltaCheckbox;
class ZeltaMenuSearchField;
struct AppContext;

namespace picker_detail {
class CategoryRows;
class PickerList;
class TrackRows;
} // namespace picker_detail

// The print dialog's picker: the print's export categories above its tracks, the view of a
// PrintPickerModel. Brings the print up to date with the session when built, and changes it in
// place; `onChanged` follows every change of a track's or category's selection.
class StickyHeadersListScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCategoriesMaxHeight = 220;
    static constexpr int kToggleWidth = 120;
    static constexpr int kWarningSize = 18;
    static constexpr int kTooltipWidth = 300;
    static constexpr int kRowHeight = 34;
    static constexpr QRgb kWarningAmber = 0xFFFFC107;
    static constexpr QRgb kMixedColor = PrintPickerModel::kMixedColor;
    static inline const QString kWarningText = QStringLiteral(
        "Categories don't match the session's routing structure, export cannot proceed. Just to make sure we "
        "are right, click on the refresh button");

    StickyHeadersListScreen(AppContext &context, std::shared_ptr<PrintModel> print, bool isNewPrint,
                            std::function<void()> onChanged, QWidget *parent = nullptr);
    ~StickyHeadersListScreen() override;

    // Positions in the print's tracks of the rows listed now, in list order.
    std::vector<int> shownTrackPositions() const;
    bool tracksExpanded() const { return tracksExpanded_; }
    bool categoriesExpanded() const { return categoriesExpanded_; }

    // A tap on a row, as the list and the category rows report it.
    void toggleTrack(int printPosition, bool shift);
    void toggleCategory(int categoryPosition, bool shift);

    // The list rows sit in a model/view list; tests and the bench reach it through here.
    QListView *trackList() const;
    QListView *categoryList() const;

private:
    void filterTracks(const QString &text);

    void toggleAllTracks();
    void toggleAllCategories();
    // Runs `step` once the session's routing is known: a category's source selects its tracks
    // only then, so the bus read runs first when the session was read without it.
    void afterRoutingRead(std::function<void()> step);
    // The plain line under the categories that says why a category just ticked selects nothing.
    void showCategoryNotice(const ExportCategory *tapped);
    void refreshSession();
    void openNewCategoryPrompt();

    void buildCategoriesCard(QVBoxLayout *column);
    void buildTracksCard(QVBoxLayout *column);
    // The headers' boxes and the list after a change of selection; then the dialog hears of it.
    void selectionChanged();
    void syncHeaders();

    AppContext &context_;
    std::shared_ptr<PrintPickerModel> picker_;
    std::shared_ptr<PrintModel> print_;
    std::function<void()> onChanged_;
    std::shared_ptr<ExportDataModel> model_;
    bool tracksExpanded_ = true;
    bool categoriesExpanded_ = true;

    ZeltaCheckbox *categoriesCheckbox_ = nullptr;
    picker_detail::CategoryRows *categoryRows_ = nullptr;
    picker_detail::PickerList *categoryList_ = nullptr;
    ZeltaCheckbox *tracksCheckbox_ = nullptr;
    ZeltaMenuSearchField *search_ = nullptr;
    ElegantToggle *logicToggle_ = nullptr;
    picker_detail::TrackRows *rows_ = nullptr;
    picker_detail::PickerList *list_ = nullptr;
    QLabel *categoryNotice_ = nullptr;
    // The category taps made while the bus read runs, in order.
    std::vector<std::function<void()>> afterRouting_;
    bool readingRouting_ = false;
    // Once per picker: a read that found nothing is not run again at every tap.
    bool routingReadTried_ = false;
    // The picker's confirmations and prompts: they go with the picker.
    TaskScope scope_;
};

// The two updates the picker makes on the print it shows, for a print outside the dialog (the
// export screen runs them on each favourite at start): append the export categories and session
// tracks the print lacks, with four debug lines; colour each routed category after its tracks.
void setCategoriesFromTracksExternal(AppContext &context, const std::shared_ptr<PrintModel> &print);
void setCategoriesColorBasedOnTracksExternal(AppContext &context, const std::shared_ptr<PrintModel> &print);

} // namespace kavrin
