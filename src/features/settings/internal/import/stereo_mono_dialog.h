#pragma once

#include "base/async/task_scope.h"
#include "features/settings/settings_needs.h"
#include "models/change_notifier.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <string>

class QScrollArea;
class QVBoxLayout;

namespace kavrin {

class InstrumentNotifier;
class ProviderContainer;
class SettingsPickerWidget;

// Chooses per kind of stereo content whether imports convert it to mono. Every choice changes the
// Import store's own rows at once, unnotified; Save writes them to the preferences, while Cancel
// and a click outside only close.
class StereoMonoDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kWidth = 470;
    static constexpr int kHeight = 530;
    static constexpr int kBoxHeight = 380;

    StereoMonoDialog(const SettingsNeeds &needs, QWidget *parent = nullptr);

    // The drop-downs, one per row in the rows' order.
    QList<SettingsPickerWidget *> pickers() const;
    QScrollArea *box() const { return box_; }
    bool isOpen() const { return open_; }

    void done(int result) override;

private:
    // Lines are rebuilt only when the rows' titles or options change; otherwise the drop-downs
    // just follow the rows' values, so a choice never deletes the drop-down it came from.
    void redraw();
    void rebuildLines();
    void choose(int row, int option);
    void restoreDefaults();

    ProviderContainer &providers_;
    SettingsNeeds needs_;
    std::shared_ptr<InstrumentNotifier> store_;
    QScrollArea *box_ = nullptr;
    QWidget *lines_ = nullptr;
    QVBoxLayout *lineColumn_ = nullptr;
    std::string shownShape_;
    Subscriptions subscriptions_;
    bool open_ = true;
    // The save started here: it goes with the dialog.
    TaskScope scope_;
};

} // namespace kavrin
