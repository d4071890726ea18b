#pragma once

#include "models/change_notifier.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kavrin {

class PrintFormatSelector;
class PrintModeSelector;
class PrintModel;
class PrintTimelineSection;
class StickyHeadersListScreen;
class ZeltaCheckbox;
class ZeltaTextButton;
struct AppContext;

// Creates a print or edits one in place: every control writes into the print at once. Confirm adds
// or replaces it and rewrites the stored favourites; Cancel puts back the copy taken at opening; a
// click outside (or Escape) just closes, keeping what was already written into an edited print.
class AddOrEditPrintDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kMinHeight = 620;
    static constexpr int kMaxHeight = 900;

    // `index`: the print's place in the export model's prints; none creates `print`.
    AddOrEditPrintDialog(AppContext &context, std::optional<int> index, std::shared_ptr<PrintModel> print,
                         QWidget *parent = nullptr);

    // The window height minus 48, kept within 620..900.
    static int heightFor(int windowHeight);
    // What Cancel restores: the print as at opening, including how it was made (shortcut,
    // timeline selection) and its categories with their ticks, none of them shared with the print.
    static std::shared_ptr<PrintModel> backupOf(const PrintModel &print);

    bool isCreating() const { return !index_.has_value(); }
    const std::shared_ptr<PrintModel> &print() const { return print_; }
    // None while creating: Cancel has nothing to put back.
    const std::shared_ptr<PrintModel> &backupPrint() const { return backupPrint_; }
    StickyHeadersListScreen *picker() const { return picker_; }

    // Brings the texts, the footer, the confirm button and the favourite row in line with the
    // print and the DAW; runs after every change a control reports.
    void rebuild();
    void confirm();
    void cancel();

private:
    void setFavorite(bool favorite);
    void showFavoriteRow(bool shown);

    AppContext &context_;
    std::optional<int> index_;
    std::shared_ptr<PrintModel> print_;
    std::shared_ptr<PrintModel> backupPrint_;
    QLabel *subtitle_;
    QLineEdit *name_;
    PrintFormatSelector *format_;
    PrintModeSelector *mode_;
    PrintTimelineSection *timeline_;
    StickyHeadersListScreen *picker_;
    QVBoxLayout *column_;
    // Made when a ticked category first shows it.
    QWidget *favoriteRow_ = nullptr;
    ZeltaCheckbox *favorite_ = nullptr;
    QLabel *selectedCount_;
    ZeltaTextButton *confirm_;
    Subscriptions subscriptions_;
};

// Opens the dialog on `print` over the root navigator; the dialog's work is its own.
void addOrEditPrintDialog(QWidget *anchor, AppContext &context, std::optional<int> index,
                          std::shared_ptr<PrintModel> print);

} // namespace kavrin
