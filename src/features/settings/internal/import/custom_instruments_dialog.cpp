/*
 * Builds the popup in which a user ticks, orders, adds, renames and deletes the instrument types
 * of one class. Edits go to the CustomInstrumentsState the dialog owns, and rebuild() then redraws
 * the title, the tabs and both lists from that state. Rows report ticks, deletions and names
 * through callbacks, while the list turns a drag into an old and a new index. Name changes and
 * Save run as coroutines on one task scope because they may wait for a confirmation or a write.
 * Save settles a name still being typed, asks about conflicts, commits, writes the custom types if
 * needed, and closes.
 */
#include "features/settings/internal/import/custom_instruments_dialog.h"

#include "base/utils/log.h"
#include "features/settings/internal/import/settings_dialogs.h"
#include "features/settings/settings_needs.h"
#include "state/instrument_class_notifier.h"
#include "state/instrument_type_notifier.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "ui/controls/dialog_info_icon.h"
#include "ui/controls/row_lift.h"
#include "ui/controls/zelta_segmented_control.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/confirmation_dialog.h"
#include "ui/shell/dialog_builder.h"
#include "ui/shell/navigator.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

const QString infoText = u"Add custom keywords if you want specific tracks \u2014 for example \u201Cambi\u201D \u2014 to be "
                         u"recognised."_s;

// The shared alert, shaped before it shows (a centred message, a single button).
QCoro::Task<bool> showShapedConfirmation(QWidget *anchor, SettingsNeeds needs, ConfirmationTexts texts,
                                         const std::function<void(ConfirmationDialog &)> &shape) {
    // Without a navigator or an anchor there is nowhere to ask, and the caller gets the same false
    // as for a refusal. A Save that cannot ask its conflict question therefore stops before it
    // writes.
    Navigator *root = needs.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return false;
    }
    auto *dialog = new ConfirmationDialog(texts, root);
    shape(*dialog);
    root->showPopup(dialog);
    co_return co_await waitForRouteLeft(dialog) == QDialog::Accepted;
}

// An empty selection shows the bare name: 0 gives "Custom", 3 gives "Custom (3)". The text changes
// with the count, and that change is what makes setTabLabels build a new control.
QString tabLabel(const QString &name, std::size_t count) {
    return count == 0 ? name : u"%1 (%2)"_s.arg(name).arg(count);
}

} // namespace

InstrumentSearchField::InstrumentSearchField(const QString &hint, QWidget *parent) : QLineEdit(parent) {
    const ZeltaTheme theme = themeOf(parent);
    setPlaceholderText(hint);
    setFixedHeight(kHeight);
    setFont(zeltaFont(13));
    setFrame(false);
    setStyleSheet(u"QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                  u"padding: 0 4px; }"_s
                      .arg(cssColor(theme.colorScheme.surfaceContainer), cssColor(theme.colorScheme.onSurface),
                           cssColor(theme.colorScheme.outlineVariant)));
    addAction(lineIcon(LineIcon::fieldSearch, 18, theme.colorScheme.onSurfaceVariant), QLineEdit::LeadingPosition);
    clear_ = addAction(lineIcon(LineIcon::fieldClear, 18, theme.colorScheme.onSurfaceVariant), QLineEdit::TrailingPosition);
    clear_->setObjectName(u"clear"_s);
    clear_->setVisible(false);
    connect(clear_, &QAction::triggered, this, &QLineEdit::clear);
    // Listening to the text rather than to the keys also covers clear() called from code, as
    // _selectTab does, so the button goes away with the last character either way.
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { clear_->setVisible(!text.isEmpty()); });
}

// The picture of the dragged row, riding on the panel's colour, which rises under it.
class DragSurface : public QWidget {
public:
    DragSurface(QWidget *row, Clock *clock, QWidget *parent) : QWidget(parent), lift(this, clock) {
        setObjectName(u"dragSurface"_s);
        // The pixmap is sized in device pixels and then told its ratio, so it stays sharp on
        // scaled screens. A 400 by 40 row at ratio 1.5 gives 600 by 60 pixels, still painted 400
        // by 40.
        const qreal ratio = row->devicePixelRatioF();
        shot_ = QPixmap(row->size() * ratio);
        shot_.setDevicePixelRatio(ratio);
        // Without its window background, so the surface shows through.
        shot_.fill(Qt::transparent);
        row->render(&shot_, QPoint(), QRegion(), QWidget::DrawChildren);
        // The surface and the row are both children of the list, so the row's geometry puts the
        // picture exactly over the row.
        setGeometry(row->geometry());
    }
    RowLift lift;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        lift.paint(painter, QRectF(rect()), themeOf(this).colorScheme.surfaceContainerHigh, 6);
        painter.drawPixmap(0, 0, shot_);
    }

private:
    QPixmap shot_;
};

ReorderableTypeList::ReorderableTypeList(Clock *clock, QWidget *parent) : QWidget(parent), clock_(clock) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch takes the spare height, so a few rows stay together at the top. setRows empties
    // the whole layout and has to add it again.
    layout->addStretch();
}

void ReorderableTypeList::setRows(std::vector<CustomInstrumentReordableRow *> rows) {
    auto *box = static_cast<QVBoxLayout *>(layout());
    // takeAt hands over layout items, not widgets: deleting them empties the layout while the rows
    // live on as children. Rows missing from the new order are retired by rebuildList, not here.
    while (QLayoutItem *item = box->takeAt(0)) {
        delete item;
    }
    rows_ = std::move(rows);
    for (CustomInstrumentReordableRow *row : rows_) {
        // Reparenting hides a widget, and a hidden name field would submit.
        if (row->parentWidget() != this) {
            row->setParent(this);
        }
        row->onDragStarted = [this](CustomInstrumentReordableRow *from, QPoint at) { startDrag(from, at); };
        row->onDragMoved = [this](QPoint at) { moveDrag(at); };
        row->onDragEnded = [this](QPoint at) { endDrag(at); };
        box->addWidget(row);
        row->show();
    }
    box->addStretch();
}

void ReorderableTypeList::startDrag(CustomInstrumentReordableRow *row, QPoint globalAt) {
    delete proxy_;
    dragged_ = row;
    proxy_ = new DragSurface(row, clock_, this);
    proxy_->raise();
    proxy_->show();
    proxy_->lift.setLifted(true);
    // Remembers where inside the row the pointer took hold, so the surface does not jump to it.
    // With the pointer at y 130 in the list and the row at 120, the offset is 10, and a move to
    // 170 puts the surface's top at 160.
    grabOffset_ = mapFromGlobal(globalAt).y() - row->y();
}

QWidget *ReorderableTypeList::dragSurface() const { return proxy_; }

qreal ReorderableTypeList::dragLift() const { return proxy_ != nullptr ? proxy_->lift.lift() : 0; }

void ReorderableTypeList::moveDrag(QPoint globalAt) {
    if (proxy_ == nullptr) {
        return;
    }
    // Keeps the surface inside the list: with a list 300 high and a surface 40 high, the top stays
    // within 0 to 260. The inner max keeps the upper bound from going below 0, since std::clamp
    // needs its bounds in order.
    const int top = std::clamp(mapFromGlobal(globalAt).y() - grabOffset_, 0, std::max(0, height() - proxy_->height()));
    proxy_->move(proxy_->x(), top);
}

void ReorderableTypeList::endDrag(QPoint globalAt) {
    if (proxy_ == nullptr || dragged_ == nullptr) {
        return;
    }
    moveDrag(globalAt);
    // Read before the proxy is deleted and after the last move, so the drop is judged by the
    // centre of the clamped surface and not by the pointer.
    const int dropY = proxy_->geometry().center().y();
    delete proxy_;
    proxy_ = nullptr;
    const auto from = std::find(rows_.begin(), rows_.end(), dragged_);
    dragged_ = nullptr;
    // A rebuild during the drag may have replaced the rows. The remembered pointer is only
    // compared with the current ones, not followed, so a row that is gone ends the drag without a
    // reorder.
    if (from == rows_.end()) {
        return;
    }
    const int oldIndex = int(from - rows_.begin());
    // Counts the rows whose centre lies above the drop, the dragged one included at its old place.
    // Rows 40 high at 0, 40 and 80 have centres 19, 59 and 99; the first one dropped with its top
    // at 50 has centre 69, which gives 2: before the third row. A drop below every centre gives
    // the row count.
    const int newIndex = int(std::count_if(rows_.begin(), rows_.end(), [&](CustomInstrumentReordableRow *row) {
        return row->geometry().center().y() < dropY;
    }));
    if (onReorder) {
        // Deferred: the reorder rebuilds the rows, this handle's among them.
        QTimer::singleShot(0, this, [this, oldIndex, newIndex] {
            // Checked again because the callback may have been cleared before the timer fires. The
            // list is the timer's context, so nothing runs once the list is destroyed.
            if (onReorder) {
                onReorder(oldIndex, newIndex);
            }
        });
    }
}

CustomInstrumentsDialog::CustomInstrumentsDialog(const SettingsNeeds &needs, int classIndex, QWidget *parent)
    : PopupBackdrop(new DialogCard(16), parent), needs_(needs) {
    // Comes before the widgets because setTabLabels already reads the tab index from the state
    // during construction, and the callbacks wired below all work on it.
    state_ = std::make_unique<CustomInstrumentsState>(needs.providers.read(instrumentTypeProvider),
                                                      needs.providers.read(instrumentProvider), classIndex);
    needs.providers.watch(instrumentTypeProvider, subscriptions_, [this] { rebuild(); });
    needs.providers.watch(instrumentProvider, subscriptions_, [this] { rebuild(); });

    content()->setObjectName(u"card"_s);
    DialogBuilder build(*this, {.padding = {24, 24, 24, 20}, .spacing = 12, .size = QSize(kWidth, kHeight)});
    const ZeltaTheme &theme = build.theme();
    QWidget *card = build.card();
    QVBoxLayout *layout = build.column();

    title_ = new QLabel(card);
    title_->setObjectName(u"title"_s);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(zeltaFont(22, QFont::Bold));
    layout->addWidget(title_);
    auto *line = new QLabel(u"Choose which instruments belong to this category."_s, card);
    line->setObjectName(u"subtitle"_s);
    line->setFont(zeltaFont(13));
    line->setStyleSheet(u"color: %1;"_s.arg(cssColor(theme.colorScheme.onSurfaceVariant)));
    layout->addWidget(line);

    tabsRow_ = new QWidget(card);
    auto *tabsLayout = new QHBoxLayout(tabsRow_);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(8);
    info_ = dialogInfoIcon(tabsRow_, infoText);
    tabsLayout->addWidget(info_);
    tabsLayout->addStretch();
    // Creates the first control with bare labels; it is inserted at position 0, before the info
    // icon. The rebuild at the end of the constructor swaps it if the class already holds types.
    setTabLabels({u"Default"_s, u"Custom"_s});
    layout->addWidget(tabsRow_);

    panels_ = new QStackedWidget(card);
    // Makes one page and hands its list and search field back through the reference parameters, so
    // the same code fills the default and the custom members.
    const auto panel = [&](const QString &hint, ReorderableTypeList *&list, InstrumentSearchField *&search,
                           bool custom) {
        auto *page = new QWidget(panels_);
        auto *box = new QVBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        search = new InstrumentSearchField(hint, page);
        search->setObjectName(custom ? u"customSearch"_s : u"defaultSearch"_s);
        box->addWidget(search);
        // The query is stored in lower case because the state compares it with lower-cased names;
        // a query with capitals would match nothing there.
        connect(search, &QLineEdit::textChanged, this, [this, custom](const QString &text) {
            (custom ? state_->_customQuery : state_->_defaultQuery) = text.toLower();
            rebuild();
        });
        if (custom) {
            auto *add = new ZeltaTextButton(u"Add New"_s, ZeltaTextButtonVariant::ghost, Sizes::sm,
                                            [this] { _addNewCustomInstrument(); }, page);
            add->setObjectName(u"addNew"_s);
            add->setFixedWidth(kAddNewWidth);
            box->addWidget(add, 0, Qt::AlignHCenter);
        }
        auto *scroll = new QScrollArea(page);
        scroll->setObjectName(custom ? u"customScroll"_s : u"defaultScroll"_s);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list = new ReorderableTypeList(&needs_.clock, scroll);
        list->setObjectName(custom ? u"customList"_s : u"defaultList"_s);
        // The indices count rows as shown, so the shown list is worked out again at the drop and
        // passed along to turn them into types.
        list->onReorder = [this, custom](int oldIndex, int newIndex) {
            state_->_onReorder(oldIndex, newIndex, custom, custom ? state_->customList() : state_->defaultList());
            rebuild();
        };
        scroll->setWidget(list);
        box->addWidget(scroll, 1);
        panels_->addWidget(page);
    };
    // The order matters: the default page becomes index 0 and the custom page index 1, the numbers
    // that _tabIndex, searchField() and list() use.
    panel(u"Search instrument..."_s, defaultList_, defaultSearch_, false);
    panel(u"Search custom instrument..."_s, customList_, customSearch_, true);
    layout->addWidget(panels_, 1);

    build.addButtonRow(
        {build.button(u"cancel"_s, u"Cancel"_s, ZeltaTextButtonVariant::secondary, Sizes::md, [this] { cancel(); }),
         build.button(u"save"_s, u"Save"_s, ZeltaTextButtonVariant::primary, Sizes::md, [this] { save(); })});

    rebuild();
    defaultSearch_->setFocus(Qt::OtherFocusReason);
}

// The base class destroys the child rows after state_ is already gone, so their ties are cut here
// while everything their callbacks use still exists.
CustomInstrumentsDialog::~CustomInstrumentsDialog() { detachRows(); }

void CustomInstrumentsDialog::setTabLabels(const QStringList &labels) {
    // Most rebuilds leave the counts alone, and then the control stays, along with whatever it is
    // doing.
    if (tabs_ != nullptr && tabs_->labels() == labels) {
        return;
    }
    // The control's labels are fixed, so new counts bring a new control.
    auto *control = new ZeltaSegmentedControl(labels, state_->_tabIndex, ZeltaSegmentedControl::kDefaultWidth,
                                              ZeltaSegmentedControl::kDefaultHeight, tabsRow_);
    control->setObjectName(u"tabs"_s);
    connect(control, &ZeltaSegmentedControl::changed, this, [this](int index) { _selectTab(index); });
    auto *row = static_cast<QHBoxLayout *>(tabsRow_->layout());
    if (tabs_ != nullptr) {
        // replaceWidget returns the old layout item, which the caller has to delete. The old
        // control itself goes by deleteLater, because a rebuild can be reached from its own
        // changed signal and must not destroy it in the middle of that call.
        delete row->replaceWidget(tabs_, control);
        tabs_->hide();
        tabs_->deleteLater();
    } else {
        row->insertWidget(0, control);
    }
    tabs_ = control;
}

void CustomInstrumentsDialog::rebuild() {
    CustomInstrumentsState &state = *state_;
    title_->setText(state.className());
    setTabLabels({tabLabel(u"Default"_s, state._selectedDefaultTypes.size()),
                  tabLabel(u"Custom"_s, state._selectedCustomTypes.size())});
    // Must follow setTabLabels, which may just have put a new control into tabs_.
    tabs_->setSelectedIndex(state._tabIndex);
    info_->setVisible(state._tabIndex == 1);
    panels_->setCurrentIndex(state._tabIndex);
    rebuildList(false);
    rebuildList(true);
}

void CustomInstrumentsDialog::rebuildList(bool custom) {
    CustomInstrumentsState &state = *state_;
    const std::vector<InstrumentType> shown = custom ? state.customList() : state.defaultList();
    const std::vector<InstrumentType> &selection = custom ? state._selectedCustomTypes : state._selectedDefaultTypes;
    const bool searching = !(custom ? state._customQuery : state._defaultQuery).isEmpty();
    QHash<QString, CustomInstrumentReordableRow *> &kept = custom ? customRows_ : defaultRows_;
    ReorderableTypeList *list = custom ? customList_ : defaultList_;

    QHash<QString, CustomInstrumentReordableRow *> next;
    std::vector<CustomInstrumentReordableRow *> ordered;
    for (std::size_t index = 0; index < shown.size(); ++index) {
        const InstrumentType &type = shown[index];
        const bool ticked = std::any_of(selection.begin(), selection.end(),
                                        [&](const InstrumentType &chosen) { return chosen.id == type.id; });
        // Only a ticked row has a place in the class that can change, and a search hides the
        // neighbours a drop is measured against, so dragging needs a ticked row and an empty
        // query.
        CustomInstrumentReordableRow::Fields fields{
            .index = int(index),
            .types = shown,
            .selectedTypes = selection,
            .onToggle =
                [this](const InstrumentType &toggled, bool value) {
                    state_->_toggleInstrumentType(toggled, value);
                    rebuild();
                },
            .canReorder = ticked && !searching,
            .onDelete = {},
            .isCustom = custom,
            .onNameChanged = [this](const InstrumentType &named,
                                    const QString &name) { _onInstrumentNameChanged(named, name); },
            .startEditing = custom && state._editingId == type.id,
        };
        if (custom) {
            fields.onDelete = [this](const InstrumentType &deleted) {
                state_->_deleteCustomInstrument(deleted);
                rebuild();
            };
        }
        // A new id, shown name or position starts the row afresh.
        const QString key = type.id + u"_"_s + type.name + u"_"_s + QString::number(index);
        // take() removes the row from the old map, so whatever is left there after the loop is no
        // longer shown. A row that keeps its key gets new fields instead of being rebuilt.
        CustomInstrumentReordableRow *row = kept.take(key);
        if (row != nullptr) {
            row->setFields(std::move(fields));
        } else {
            row = new CustomInstrumentReordableRow(needs_, std::move(fields), list);
        }
        next.insert(key, row);
        ordered.push_back(row);
    }
    // Detached before being hidden, because hiding a name field would submit it. Deletion is
    // deferred since a tick or a delete starts this rebuild from within a row's own callback.
    for (CustomInstrumentReordableRow *gone : std::as_const(kept)) {
        gone->detach();
        gone->hide();
        gone->deleteLater();
    }
    kept = std::move(next);
    list->setRows(std::move(ordered));
}

void CustomInstrumentsDialog::detachRows() {
    for (auto *rows : {&defaultRows_, &customRows_}) {
        for (CustomInstrumentReordableRow *row : std::as_const(*rows)) {
            row->detach();
        }
    }
}

void CustomInstrumentsDialog::_selectTab(int index) {
    if (index == state_->_tabIndex || index < 0 || index > 1) {
        return;
    }
    // The new index is stored before the old field is cleared, because clearing can rebuild at
    // once and that rebuild must already show the new tab.
    const int leaving = state_->_tabIndex;
    state_->_tabIndex = index;
    // Clearing the field empties its query through the field's own listener.
    searchField(leaving)->clear();
    // Still needed after clear(): a field that was already empty sends no textChanged and so
    // causes no rebuild.
    rebuild();
    QTimer::singleShot(0, searchField(index), [field = searchField(index)] { field->setFocus(Qt::OtherFocusReason); });
}

void CustomInstrumentsDialog::_addNewCustomInstrument() {
    // The state marks the new id as being edited, and the rebuild passes that on as startEditing,
    // so the fresh row opens for naming.
    state_->_addNewCustomInstrument();
    rebuild();
}

void CustomInstrumentsDialog::_onInstrumentNameChanged(const InstrumentType &type, const QString &name) {
    scope_.start(nameChangedFlow(type, name));
}

// Takes its arguments by value: the flow can wait on the notice long after the row's references,
// and the row itself, are gone.
QCoro::Task<> CustomInstrumentsDialog::nameChangedFlow(InstrumentType type, QString name) {
    CustomInstrumentsState &state = *state_;
    logDebug(u"Instrument name changed: "_s + state.shownName(type) + u" "_s + name);
    if (!state._isNameDuplicate(name, type.id)) {
        state.acceptName(type.id, name);
        rebuild();
        co_return;
    }
    logDebug(u"Duplicate name detected: %1 for instrument %2"_s.arg(name, type.id));
    // Set before the first wait, so saveFlow sees it as soon as endEditing returns. The refused
    // name is not accepted, so the old one remains in the state and the closing rebuild shows
    // that.
    duplicateOpen_ = true;
    co_await scope_.guard(showShapedConfirmation(this, needs_,
                                                 {.title = u"Duplicate detected"_s,
                                                  .message = u"\u201C"_s + name + u"\u201D is already in use"_s,
                                                  .confirmLabel = u"Close"_s},
                                                 [](ConfirmationDialog &dialog) {
                                                     if (auto *cancel = dialog.findChild<QWidget *>(u"cancel"_s)) {
                                                         cancel->hide();
                                                     }
                                                 }));
    duplicateOpen_ = false;
    rebuild();
}

void CustomInstrumentsDialog::save() { scope_.start(saveFlow()); }

QCoro::Task<> CustomInstrumentsDialog::saveFlow() {
    // Stops a second Save while the duplicate notice or the conflict question of the first one is
    // still open.
    if (duplicateOpen_ || saving_) {
        co_return;
    }
    // A name still being typed counts: leaving its field submits it first.
    CustomInstrumentReordableRow *editing = nullptr;
    for (auto *rows : {&defaultRows_, &customRows_}) {
        for (CustomInstrumentReordableRow *row : std::as_const(*rows)) {
            if (row->nameField() == focusWidget()) {
                editing = row;
            }
        }
    }
    // Done after the search loop, not inside it, because a rebuild replaces the very maps the loop
    // walks.
    if (editing != nullptr) {
        // May rebuild the rows.
        editing->endEditing();
    }
    // Asked again because ending the edit may just have opened the duplicate notice. Saving now
    // would commit the old name behind it.
    if (duplicateOpen_) {
        co_return;
    }
    CustomInstrumentsState &state = *state_;
    const std::vector<InstrumentConflict> conflicts = state.conflicts();
    if (!conflicts.empty()) {
        saving_ = true;
        const bool yes = co_await scope_.guard(showShapedConfirmation(
            this, needs_,
            {.title = conflictTitle(conflicts),
             .message = conflictMessage(conflicts, state.className()),
             .cancelLabel = u"Cancel"_s,
             .confirmLabel = u"Yes"_s},
            [](ConfirmationDialog &dialog) {
                if (auto *message = dialog.findChild<QLabel *>(u"message"_s)) {
                    message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                }
            }));
        saving_ = false;
        // A refusal leaves the dialog open with all edits kept and nothing written.
        if (!yes) {
            co_return;
        }
        // Takes the types out of the other classes before commit() puts them into this one, so no
        // listener sees a type moved here while it is still held there.
        state.removeFromOtherClasses(conflicts);
    }
    const bool customTypesChanged = state.commit();
    rebuild();
    // After a failed write the catalogue already holds the changes, so the next commit() finds
    // nothing new and returns false. The flag makes that Save try the write again.
    if (customTypesChanged || customTypesUnsaved_) {
        // The store saves on each change without telling anyone; this dialog must know.
        try {
            co_await scope_.guard(needs_.providers.read(instrumentTypeProvider)->saveCustomTypesChecked());
        } catch (const std::exception &error) {
            customTypesUnsaved_ = true;
            showSaveFailure(this, error, needs_);
            co_return;
        }
        customTypesUnsaved_ = false;
    }
    // The dialog may have been closed while the write was under way, and then it must not be
    // accepted a second time.
    if (isVisible()) {
        accept();
    }
}

void CustomInstrumentsDialog::cancel() {
    state_->cancel();
    reject();
}

void CustomInstrumentsDialog::done(int result) {
    // Closing takes the focus from a name field; that is no rename.
    detachRows();
    PopupBackdrop::done(result);
}

QCoro::Task<> showCustomInstrumentsDialog(QWidget *anchor, SettingsNeeds needs, int classIndex) {
    Navigator *root = needs.navigatorKey.currentState();
    if (root == nullptr || anchor == nullptr) {
        co_return;
    }
    // Checked before the dialog is built, because the state would take a missing class as one with
    // no name and no types.
    if (classIndex < 0 || classIndex >= int(needs.providers.read(instrumentProvider)->instruments.size())) {
        logDebug(u"No instrument class at %1 to edit"_s.arg(classIndex), LogLevel::error);
        co_return;
    }
    auto *dialog = new CustomInstrumentsDialog(needs, classIndex, root);
    root->showPopup(dialog);
    co_await waitForRouteLeft(dialog);
}

} // namespace kavrin
