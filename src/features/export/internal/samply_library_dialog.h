#pragma once

#include "features/export/internal/samply_library_model.h"
#include "models/change_notifier.h"
#include "ui/controls/pressable.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QList>
#include <QPixmap>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace kavrin {

struct AppContext;
class ZeltaMenuSearchField;

// The Samply library: a login panel without a stored token, otherwise the user's projects to pick
// the print run's upload target from. Opens on the root navigator and completes when it closes;
// the choice reaches the export model only on "Confirm".
QCoro::Task<> showSamplyFilesystem(AppContext &context);

// A project's line in the library: artwork, name over creator, highlighted while chosen. A click
// (or Space) picks it.
class SamplyProjectRowView : public Pressable {
    Q_OBJECT
public:
    static constexpr int kArtworkSize = 40;
    static constexpr int kHeight = 56;

    SamplyProjectRowView(SamplyProjectRow row, bool chosen, QWidget *parent = nullptr);

    const SamplyProjectRow &row() const { return row_; }
    bool isChosen() const { return chosen_; }
    // Null while the fallback image stands in.
    const QPixmap &artwork() const { return artwork_; }
    void setArtwork(const QPixmap &artwork);

    QSize sizeHint() const override { return {0, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SamplyProjectRow row_;
    bool chosen_;
    QPixmap artwork_;
};

// The library's view over a SamplyLibraryModel: it lays out the panel and the list the model holds,
// forwards the clicks, and shows the name prompt and the refusal alert when the model asks.
class SamplyLibraryDialog : public PopupBackdrop {
    Q_OBJECT
public:
    using Panel = SamplyLibraryModel::Panel;
    using ListArea = SamplyLibraryModel::ListArea;

    static constexpr QSize kLoginSize{400, 150};
    static constexpr QSize kLibrarySize{500, 600};

    SamplyLibraryDialog(AppContext &context, QString token, QWidget *parent = nullptr);
    ~SamplyLibraryDialog() override;

    Panel panel() const { return model_->panel(); }
    ListArea listArea() const { return model_->listArea(); }
    bool isCreating() const { return model_->isCreating(); }
    bool isLoadingArtwork() const { return model_->isLoadingArtwork(); }
    const std::optional<QString> &chosenId() const { return model_->chosenId(); }
    // The rows shown now, in the service's order.
    QList<SamplyProjectRowView *> rows() const;

private:
    QWidget *buildLoginPanel();
    QWidget *buildLibraryPanel();
    void showPanel();
    void rebuildList();

    std::shared_ptr<SamplyLibraryModel> model_;
    Subscriptions subscriptions_;

    QStackedLayout *panels_ = nullptr;
    QWidget *loginPanel_ = nullptr;
    QWidget *libraryPanel_ = nullptr;
    ZeltaMenuSearchField *search_ = nullptr;
    QStackedLayout *listPages_ = nullptr;
    QWidget *rowsPage_ = nullptr;
    QVBoxLayout *rowsLayout_ = nullptr;
};

// The prompt for a new project's name: the field starts with `initial`, takes at most 50
// characters, and Enter or "Confirm" answers its text; "Cancel" or a click outside answers none.
class SamplyProjectNamePrompt : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 50;

    SamplyProjectNamePrompt(const QString &initial, QWidget *parent = nullptr);
    QLineEdit *field() const { return field_; }

private:
    QLineEdit *field_;
};

// Shows the name prompt on the root navigator; none when it was cancelled.
QCoro::Task<std::optional<QString>> showSamplyProjectNameDialog(AppContext &context);

// The creation failure alert on the root navigator, closed by "Dismiss".
QCoro::Task<> showSamplyErrorDialog(AppContext &context);

} // namespace kavrin
