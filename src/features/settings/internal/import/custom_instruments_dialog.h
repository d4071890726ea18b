#pragma once

#include "base/async/task_scope.h"
#include "features/settings/internal/import/custom_instrument_row.h"
#include "features/settings/internal/import/custom_instruments_state.h"
#include "features/settings/settings_needs.h"
#include "models/change_notifier.h"
#include "ui/shell/popup_backdrop.h"

#include <QCoroTask>
#include <QHash>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <memory>
#include <vector>

class QStackedWidget;

namespace kavrin {

class Clock;
class DragSurface;
class ZeltaSegmentedControl;
class ZeltaTextButton;

// A search line 38 high with a search glyph before the text and, only while it holds text, a
// clear button after it.
class InstrumentSearchField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kHeight = 38;
    InstrumentSearchField(const QString &hint, QWidget *parent = nullptr);
    QAction *clearAction() const { return clear_; }

private:
    QAction *clear_;
};

// A column of type rows that a row's own handle drags: the row is drawn on a surface in the
// panel's colour while it moves, and the drop reports (old index, index before which it landed,
// counted with the dragged row still in its place).
class ReorderableTypeList : public QWidget {
    Q_OBJECT
public:
    // The dragged row's lift runs on `clock` (at once without one).
    explicit ReorderableTypeList(Clock *clock, QWidget *parent = nullptr);

    // Shows these rows in this order; the list takes them.
    void setRows(std::vector<CustomInstrumentReordableRow *> rows);
    const std::vector<CustomInstrumentReordableRow *> &rows() const { return rows_; }
    QWidget *dragSurface() const;
    // How far the dragged row's surface has risen: 0 resting (or no drag), 1 fully raised.
    qreal dragLift() const;

    std::function<void(int oldIndex, int newIndex)> onReorder;

private:
    void startDrag(CustomInstrumentReordableRow *row, QPoint globalAt);
    void moveDrag(QPoint globalAt);
    void endDrag(QPoint globalAt);

    std::vector<CustomInstrumentReordableRow *> rows_;
    CustomInstrumentReordableRow *dragged_ = nullptr;
    Clock *clock_;
    DragSurface *proxy_ = nullptr;
    int grabOffset_ = 0;
};

// The custom instruments dialog of one class: which types the class holds, in which order, and
// the user's own keyword types. Only Save reaches the stores.
class CustomInstrumentsDialog : public PopupBackdrop {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    static constexpr int kHeight = 560;
    static constexpr int kAddNewWidth = 120;

    CustomInstrumentsDialog(const SettingsNeeds &needs, int classIndex, QWidget *parent = nullptr);
    ~CustomInstrumentsDialog() override;

    CustomInstrumentsState &state() { return *state_; }

    void rebuild();
    void _selectTab(int index);
    void _addNewCustomInstrument();
    // Save as the button does it; Cancel likewise.
    void save();
    void cancel();

    bool duplicateDialogOpen() const { return duplicateOpen_; }
    ZeltaSegmentedControl *tabs() const { return tabs_; }
    InstrumentSearchField *searchField(int tab) const { return tab == 0 ? defaultSearch_ : customSearch_; }
    ReorderableTypeList *list(int tab) const { return tab == 0 ? defaultList_ : customList_; }
    QWidget *infoIcon() const { return info_; }

    void done(int result) override;

private:
    QCoro::Task<> saveFlow();
    QCoro::Task<> nameChangedFlow(InstrumentType type, QString name);
    void _onInstrumentNameChanged(const InstrumentType &type, const QString &name);
    void rebuildList(bool custom);
    void detachRows();
    void setTabLabels(const QStringList &labels);

    SettingsNeeds needs_;
    std::unique_ptr<CustomInstrumentsState> state_;
    Subscriptions subscriptions_;
    QLabel *title_;
    QWidget *tabsRow_;
    ZeltaSegmentedControl *tabs_ = nullptr;
    QWidget *info_;
    QStackedWidget *panels_;
    InstrumentSearchField *defaultSearch_;
    InstrumentSearchField *customSearch_;
    ReorderableTypeList *defaultList_;
    ReorderableTypeList *customList_;
    QHash<QString, CustomInstrumentReordableRow *> defaultRows_;
    QHash<QString, CustomInstrumentReordableRow *> customRows_;
    bool duplicateOpen_ = false;
    bool saving_ = false;
    // The custom types' last write failed: the next Save writes them even with nothing new.
    bool customTypesUnsaved_ = false;
    // The duplicate notice and the save: they go with the dialog.
    TaskScope scope_;
};

} // namespace kavrin
