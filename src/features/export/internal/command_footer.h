#pragma once

#include "base/async/task_scope.h"
#include "models/change_notifier.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;

namespace kavrin {

struct AppContext;
class ZeltaCheckbox;
class ZeltaTextButton;

// The floating bar under the prints: the selection count, "Clear selected" and "Set parameters".
// `hostText` follows the count. Hidden, and taking no room, while there are no prints.
class CommandFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    static constexpr qreal kRadius = 14;

    CommandFooter(AppContext &context, const QString &hostText, QWidget *parent = nullptr);

    // "Delete selected favorite prints too": the footer's, so it outlasts each opening of the alert.
    bool deleteFavorites() const { return deleteFavorites_; }

    // "Set parameters": the export outputs first when Pro Tools has none read yet, then the print
    // settings while the footer is still there.
    QCoro::Task<> setParameters();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void build();
    void clearSelected();

    AppContext &context_;
    Subscriptions subscriptions_;
    bool deleteFavorites_ = false;
    QLabel *count_ = nullptr;
    ZeltaTextButton *clear_ = nullptr;
    ZeltaTextButton *parameters_ = nullptr;
    // The press of "Set parameters": it goes with the footer.
    TaskScope scope_;
};

// "Delete selected prints": the question, the footer's favourites box, "Cancel" and "Delete".
class DeleteSelectedPrintsDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 100;
    static constexpr int kContentHeight = 80;
    static constexpr int kTextWidth = 360;

    // `flag` reads the footer's flag and `flip` turns it over; `onDelete` runs on "Delete" with the
    // flag as it stands.
    DeleteSelectedPrintsDialog(std::function<bool()> flag, std::function<void()> flip,
                               std::function<void(bool)> onDelete, QWidget *parent = nullptr);

private:
    ZeltaCheckbox *checkbox_ = nullptr;
};

} // namespace kavrin
