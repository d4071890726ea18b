/*
 * Builds one row of a settings list of instrument classes and carries out the edits made in it.
 * Clicks and typing go through free functions that find the class by its index in the list held by
 * instrumentProvider, change it there and, except for a rename, call the host's rebuild. In the
 * other direction the row listens to three notifiers, and refresh() copies the class's present
 * state into the cells, the route picker, the palette and the row height. The index is fixed when
 * the row is built, so a row stands for its class only until the list's order changes, and the
 * host then has to build new rows.
 */
#include "features/settings/internal/import/instrument_category_row.h"

#include "base/async/clock.h"
#include "features/kit/output_picker_button.h"
#include "features/routing/routing_destination_picker.h"
#include "features/settings/internal/import/instrument_color_picker.h"
#include "features/settings/internal/import/settings_dialogs.h"
#include "features/settings/settings_needs.h"
#include "models/import/instrument_catalogue.h"
#include "state/providers.h"
#include "ui/controls/clock_animation.h"
#include "ui/controls/picker_menu.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/navigator.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kavrin {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One pixel less than a collapsed row, which leaves room for the RowSeparator below, so the two
// fill the collapsed height exactly.
constexpr int kLineHeight = InstrumentCategoryRow::kCollapsedHeight - 1;
constexpr int kNameSize = 12;
constexpr int kCountSize = 12;
constexpr int kSwatchDiameter = 16;
constexpr int kArrowSize = 15;
constexpr int kPencilSize = 11;
constexpr int kHandleSize = 20;
constexpr std::chrono::milliseconds kExpandDuration = 300ms;

// Returns the notifier's own vector, not a copy: a write through it changes the shared list at
// once and tells no listener by itself. References to its elements go stale when a class is added
// or removed.
std::vector<InstrumentClass> &workingClasses(const SettingsNeeds &needs) {
    return needs.providers.read(instrumentProvider)->instruments;
}

// The size is cast to int so that the comparison stays signed; against an unsigned size, -1 would
// turn into a huge number. An empty list makes every index invalid.
bool validIndex(const std::vector<InstrumentClass> &classes, int index) {
    return index >= 0 && index < int(classes.size());
}

bool sameIgnoringCase(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Six dots in two columns: the row can be dragged by it. The host list's drag driver watches its
// mouse events; it takes the left button's press so the drag's moves and release come here.
class CategoryDragHandle : public QWidget {
public:
    explicit CategoryDragHandle(QWidget *parent) : QWidget(parent) {
        setObjectName(u"dragHandle"_s);
        setFixedSize(kHandleSize, kHandleSize);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(appTheme(this).tertiaryLabel);
        // The dots are fractions of the handle size: at 20 pixels the columns lie at 7.6 and 12.4,
        // the rows at 5.4, 10 and 14.6, each dot with a radius of 1.5.
        const qreal s = kHandleSize;
        for (const qreal x : {s * 0.38, s * 0.62}) {
            for (const qreal y : {s * 0.27, s * 0.5, s * 0.73}) {
                painter.drawEllipse(QPointF(x, y), s * 0.075, s * 0.075);
            }
        }
    }

    // Qt delivers a mouse event already accepted, so doing nothing keeps the left press here and
    // makes this widget the mouse grabber. Presses of other buttons are ignored and pass on to the
    // parent.
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
        }
    }
    // The empty bodies matter: QWidget's own handlers would ignore the event and let it travel up
    // to the parent.
    void mouseMoveEvent(QMouseEvent *) override {}
    void mouseReleaseEvent(QMouseEvent *) override {}
};

// The colour cell: the swatch circle and the arrow that says whether the palette is open.
class CategorySwatchCell : public Pressable {
public:
    explicit CategorySwatchCell(QWidget *parent) : Pressable(parent) {
        setObjectName(u"swatchCell"_s);
        setAccessibleName(u"Color"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(categoryColumns::color, kLineHeight);
    }

    // refresh() calls this on every notification it gets, changed or not, so a repaint is asked
    // for only when the colour or the arrow differs.
    void setLook(quint32 color, bool up) {
        if (color != color_ || up != up_) {
            color_ = color;
            up_ = up;
            update();
        }
    }
    quint32 color() const { return color_; }
    bool up() const { return up_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal middle = height() / 2.0;
        paintClassSwatch(painter, QRectF(0, middle - kSwatchDiameter / 2.0, kSwatchDiameter, kSwatchDiameter),
                         QColor::fromRgba(color_), appTheme(this).elevatedBackground);
        const QRectF arrow(kSwatchDiameter + 4, middle - kArrowSize / 2.0, kArrowSize, kArrowSize);
        // The sign flips the chevron. Y grows downwards, so with 1 the tip lies 2.1 pixels below
        // the centre and the ends 1.8 above it, an arrow pointing down; -1 mirrors this for an
        // open row.
        const qreal reach = up_ ? -1 : 1;
        QPainterPath chevron;
        chevron.moveTo(arrow.left() + arrow.width() * 0.25, arrow.center().y() - reach * arrow.height() * 0.12);
        chevron.lineTo(arrow.center().x(), arrow.center().y() + reach * arrow.height() * 0.14);
        chevron.lineTo(arrow.right() - arrow.width() * 0.25, arrow.center().y() - reach * arrow.height() * 0.12);
        painter.setPen(QPen(appTheme(this).secondaryLabel, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
        if (focusRingShown()) {
            paintFocusRing(painter, this, rect(), 6);
        }
    }

private:
    quint32 color_ = kNoClassColor;
    bool up_ = false;
};

// The instrument count, cut to its cell, with a pencil at the cell's right end.
class CategoryCountCell : public Pressable {
public:
    explicit CategoryCountCell(QWidget *parent) : Pressable(parent) {
        setObjectName(u"instrumentCount"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(categoryColumns::instruments, kLineHeight);
    }

    // The same text serves as the accessible name, so screen readers get the full count even when
    // the painted one is cut short.
    void setCount(const QString &text) {
        if (text != text_) {
            text_ = text;
            setAccessibleName(text);
            update();
        }
    }
    QString countText() const { return text_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        const QFont font = zeltaFont(kCountSize);
        painter.setFont(font);
        painter.setPen(hig.primaryLabel);
        // The text stops 6 pixels before the pencil, and a longer one ends in an ellipsis instead
        // of running under it.
        const int room = width() - kPencilSize - 6;
        painter.drawText(QRect(0, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text_, Qt::ElideRight, room));
        // A pencil laid from bottom left to top right.
        const QRectF box(width() - kPencilSize, (height() - kPencilSize) / 2.0, kPencilSize, kPencilSize);
        painter.setPen(QPen(hig.secondaryLabel, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath pencil;
        pencil.moveTo(box.left() + 1, box.bottom() - 1);
        pencil.lineTo(box.left() + 1.5, box.bottom() - 3.5);
        pencil.lineTo(box.right() - 3, box.top() + 1);
        pencil.lineTo(box.right() - 1, box.top() + 3);
        pencil.lineTo(box.left() + 3.5, box.bottom() - 1.5);
        pencil.closeSubpath();
        painter.drawPath(pencil);
        if (focusRingShown()) {
            paintFocusRing(painter, this, rect(), 6);
        }
    }

private:
    QString text_;
};

// The row's bottom line.
class RowSeparator : public QWidget {
public:
    explicit RowSeparator(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), appTheme(this).separatorSoft); }
};

} // namespace

// The new row is a child of `anchor`, which owns it until a layout or the host gives it another
// parent.
QWidget *instrumentCategory(const SettingsNeeds &needs, int index, std::function<void()> rebuild, QWidget *anchor) {
    return new InstrumentCategoryRow(needs, index, std::move(rebuild), anchor);
}

// Picks the colour from the setting that goes with the running DAW; the class's own colour is what
// remains when no fixed style applies. The two settings know different words: "None" clears the
// swatch only outside Logic, while "Auto (24)" gives the default colour only in Logic.
quint32 categorySwatchColor(std::optional<RunningDaw> daw, const InstrumentNotifier &settings,
                            const InstrumentClass &instrumentClass) {
    // With no DAW running the optional is empty and compares unequal, so the general setting below
    // decides.
    if (daw == RunningDaw::logic) {
        const QString &style = settings.colorCodeSettingsLogic;
        const bool fixed = style == u"Default"_s || style == u"Auto (24)"_s || style == u"Auto (96)"_s;
        return fixed ? kDefaultClassColor : instrumentClass.color;
    }
    if (settings.colorCodeSettings == u"Default"_s) {
        return kDefaultClassColor;
    }
    if (settings.colorCodeSettings == u"None"_s) {
        return kNoClassColor;
    }
    return instrumentClass.color;
}

// Only 1 takes the singular; zero reads "0 instruments".
QString instrumentCountText(int count) {
    return count == 1 ? u"1 instrument"_s : QString::number(count) + u" instruments"_s;
}

// Keeps at most one class open: opening one closes the rest, while closing one leaves the others
// alone. With class 0 open, a call for 2 opens 2 and closes 0. The flags are written straight into
// the list, so the rebuild is the only signal sent from here.
void handleExpand(const SettingsNeeds &needs, int index, const std::function<void()> &rebuild) {
    auto &classes = workingClasses(needs);
    if (!validIndex(classes, index)) {
        return;
    }
    InstrumentClass &own = classes[std::size_t(index)];
    own.expanded = !own.expanded;
    if (own.expanded) {
        for (InstrumentClass &other : classes) {
            if (&other != &own) {
                other.expanded = false;
            }
        }
    }
    if (rebuild) {
        rebuild();
    }
}

// A name must be non-blank and differ from every other class's id and shown name, with case and
// outer spaces ignored. If another class is called "Drums", then " drums " is refused. The class
// at `index` is left out, so it may keep its name or change only the case.
bool isCategoryNameAllowed(const std::vector<InstrumentClass> &classes, int index, const QString &text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty()) {
        return false;
    }
    for (int i = 0; i < int(classes.size()); ++i) {
        const InstrumentClass &other = classes[std::size_t(i)];
        if (i != index && (sameIgnoringCase(wanted, other.id.trimmed()) ||
                           sameIgnoringCase(wanted, other.getName().trimmed()))) {
            return false;
        }
    }
    return true;
}

// Writes the text as typed, outer spaces included, because only the check trims it. Id and name
// change together, and a refused text leaves both as they were, which is what onNameLeft() later
// falls back on. No rebuild follows, so the field being typed in stays in place.
bool renameCategory(const SettingsNeeds &needs, int index, const QString &text) {
    auto &classes = workingClasses(needs);
    if (!validIndex(classes, index) || !isCategoryNameAllowed(classes, index, text)) {
        return false;
    }
    InstrumentClass &own = classes[std::size_t(index)];
    own.id = text;
    own.name = text;
    return true;
}

// The needs come by value: a coroutine keeps its parameters in its frame, while a reference could
// outlive its object during the await. Outputs are fetched only when none are held yet and no
// routing is under way.
QCoro::Task<> loadCategoryRouteOutputs(SettingsNeeds needs, QWidget *anchor) {
    const auto routes = needs.providers.read(routeOutputProvider);
    if (routes->isRoutingActive || !routes->routeOutputs.empty()) {
        co_return;
    }
    co_await needs.getOutputs(anchor);
}

void chooseCategoryRoute(const SettingsNeeds &needs, int index, const RouteOutput &output,
                         const std::function<void()> &rebuild) {
    // Only the display name is handed on, not the RouteOutput itself.
    needs.providers.read(instrumentProvider)->setInstrumentClassOutput(index, output.getDisplayName());
    if (rebuild) {
        rebuild();
    }
}

// Puts the class's types back into the catalogue before removing the class, so that a type held
// only there is not lost with it.
void deleteCategory(const SettingsNeeds &needs, int index, const std::function<void()> &rebuild) {
    const auto classes = needs.providers.read(instrumentProvider);
    if (!validIndex(classes->instruments, index)) {
        return;
    }
    auto &catalogue = needs.providers.read(instrumentTypeProvider)->instrumentTypes;
    // Matching is by id. If the class holds A and B and the catalogue already has B, only A is
    // appended. Entries added in this loop count too, so a type listed twice in the class still
    // goes in once.
    for (const InstrumentType &type : classes->instruments[std::size_t(index)].types) {
        const bool held = std::any_of(catalogue.begin(), catalogue.end(),
                                      [&](const InstrumentType &entry) { return entry.id == type.id; });
        if (!held) {
            catalogue.push_back(type);
        }
    }
    // Has to come after the loop, which reads the types out of the class that is removed here.
    classes->removeInstrumentAt(index);
    if (rebuild) {
        rebuild();
    }
}

// A click only opens the menu; `onDelete` runs when the command in that menu is chosen.
DeleteCategoryButton::DeleteCategoryButton(std::function<void()> onDelete, QWidget *parent)
    : Pressable(parent), onDelete_(std::move(onDelete)) {
    setObjectName(u"deleteCategory"_s);
    setAccessibleName(u"Delete category"_s);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, &DeleteCategoryButton::showMenu);
}

QSize DeleteCategoryButton::sizeHint() const { return {categoryColumns::remove, kLineHeight}; }

void DeleteCategoryButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppleHigTheme hig = appTheme(this);
    const QColor color = isHovered() ? hig.errorRed : hig.secondaryLabel;
    // All the points below are fractions of this size, so the drawing scales with kIconSize alone.
    const qreal s = kIconSize;
    const QRectF box(QPointF((width() - s) / 2.0, (height() - s) / 2.0), QSizeF(s, s));
    painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Lid, handle, can and two ribs.
    painter.drawLine(QPointF(box.left() + s * 0.12, box.top() + s * 0.25),
                     QPointF(box.right() - s * 0.12, box.top() + s * 0.25));
    painter.drawLine(QPointF(box.left() + s * 0.38, box.top() + s * 0.1),
                     QPointF(box.right() - s * 0.38, box.top() + s * 0.1));
    QPainterPath can;
    can.moveTo(box.left() + s * 0.22, box.top() + s * 0.25);
    can.lineTo(box.left() + s * 0.28, box.bottom() - s * 0.08);
    can.lineTo(box.right() - s * 0.28, box.bottom() - s * 0.08);
    can.lineTo(box.right() - s * 0.22, box.top() + s * 0.25);
    painter.drawPath(can);
    painter.drawLine(QPointF(box.center().x() - s * 0.1, box.top() + s * 0.42),
                     QPointF(box.center().x() - s * 0.1, box.bottom() - s * 0.25));
    painter.drawLine(QPointF(box.center().x() + s * 0.1, box.top() + s * 0.42),
                     QPointF(box.center().x() + s * 0.1, box.bottom() - s * 0.25));
    if (focusRingShown()) {
        paintFocusRing(painter, this, rect(), 6);
    }
}

void DeleteCategoryButton::showMenu() {
    // Parented to the window, not the row: the choice removes the class, and the host may rebuild
    // the row away while the menu still handles its own click.
    auto *menu = new PickerMenu(u"deleteCategoryMenu"_s, window(), {.itemHeight = kEntryHeight});
    menu->setToolTipsVisible(false);
    // The menu can outlive this button. If the row has been replaced meanwhile, `self` is null and
    // the command does nothing, as its stored index might by then name another class.
    const QPointer<DeleteCategoryButton> self(this);
    // A copy, because the deletion may destroy the button, and with it onDelete_, while the
    // function is still running.
    const auto onDelete = onDelete_;
    menu->addCommand({}, u"Delete category"_s, [self, onDelete] {
        if (self && onDelete) {
            onDelete();
        }
    });
    menu_ = menu;
    menu->popupUnder(this);
}

InstrumentCategoryRow::InstrumentCategoryRow(const SettingsNeeds &needs, int index, std::function<void()> rebuild,
                                             QWidget *anchor)
    : QWidget(anchor), needs_(needs), index_(index), rebuild_(std::move(rebuild)), anchor_(anchor) {
    setObjectName(u"instrumentCategory"_s);
    // Each action takes a copy of the needs, the index and the host's rebuild, never the row: the
    // rebuild may take the row away.
    const SettingsNeeds store = needs;
    // Taken from the member, since the parameter was already moved from in the initialiser list.
    const auto rebuildFn = rebuild_;

    auto *line = new QWidget(this);
    line->setFixedHeight(kLineHeight);
    auto *cells = new QHBoxLayout(line);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(0);

    handle_ = new CategoryDragHandle(line);
    auto *handleBox = new QWidget(line);
    handleBox->setFixedWidth(categoryColumns::number);
    auto *handleLayout = new QHBoxLayout(handleBox);
    handleLayout->setContentsMargins(0, 0, 0, 0);
    handleLayout->addWidget(handle_, 0, Qt::AlignCenter);

    name_ = new QLineEdit(line);
    name_->setObjectName(u"categoryName"_s);
    name_->setFrame(false);
    name_->setFont(zeltaFont(kNameSize));
    name_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    name_->setPlaceholderText(u"Custom"_s);
    name_->setFixedWidth(categoryColumns::category);
    styleName(false);
    // textEdited fires for the user's typing but not for setText(), so the texts that refresh()
    // and onNameLeft() put in do not come back as renames.
    connect(name_, &QLineEdit::textEdited, this, &InstrumentCategoryRow::onNameEdited);
    connect(name_, &QLineEdit::editingFinished, this, &InstrumentCategoryRow::onNameLeft);

    auto *swatch = new CategorySwatchCell(line);
    swatch_ = swatch;
    connect(swatch, &QAbstractButton::clicked, this, [store, index, rebuildFn] {
        handleExpand(store, index, rebuildFn);
    });

    auto *count = new CategoryCountCell(line);
    count_ = count;
    connect(count, &QAbstractButton::clicked, this, [this, store, index, rebuildFn] {
        // The coroutine gets its data as parameters and captures nothing: the lambda object is a
        // temporary that is gone once the call returns, whereas parameters live on in the
        // coroutine's frame. The token comes from scope_, which ties the wait to this row.
        startOwned(scope_, store.errorPresenter, [](SettingsNeeds needs, int index, QWidget *host,
                                                    std::function<void()> rebuild,
                                                    CancellationToken owned) -> QCoro::Task<> {
            // The row's: the tab's rebuild is only good while the tab, and the row in it, are.
            co_await whileOwned(owned, showCustomInstrumentsDialog(host, needs, index));
            if (rebuild) {
                rebuild();
            }
        }(store, index, anchor_.data(), rebuildFn, scope_.token()));
    });

    delete_ = new DeleteCategoryButton([store, index, rebuildFn] { deleteCategory(store, index, rebuildFn); }, line);

    cells->addWidget(handleBox);
    cells->addStretch();
    cells->addWidget(name_);
    cells->addStretch();
    cells->addWidget(swatch_);
    cells->addStretch();
    cells->addWidget(count_);
    cells->addStretch();
    // The picker goes in front of this stretch.
    cells->addStretch();
    cells->addWidget(delete_);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addWidget(line);
    // Takes up the spare height, which keeps the line at the top and the separator at the bottom
    // while the row grows or shrinks.
    column_->addStretch();
    column_->addWidget(new RowSeparator(this));

    const auto classes = needs.providers.read(instrumentProvider);
    const InstrumentClass *own = instrumentClass();
    // Set before the first refresh(), which then finds the wanted height already in target_ and
    // starts no animation for a row that is built open.
    target_ = own != nullptr && own->expanded ? kExpandedHeight : kCollapsedHeight;
    setFixedHeight(target_);
    name_->setText(own != nullptr ? own->getName() : QString());

    // The classes give name, count, route and open state, the utility states tell which DAW runs,
    // and the settings hold the colour styles. A change in any of them can alter the row.
    subscriptions_.listen(classes, [this] { refresh(); });
    subscriptions_.listen(needs.providers.read(utilityStatesProvider), [this] { refresh(); });
    subscriptions_.listen(needs.providers.read(instrumentNotifierProvider), [this] { refresh(); });
    refresh();
}

// Looks the class up afresh on each call, and gives null once the list is too short for the index.
// The pointer leads into the vector, so it must not be kept across a change to the list.
const InstrumentClass *InstrumentCategoryRow::instrumentClass() const {
    const auto &classes = needs_.providers.read(instrumentProvider)->instruments;
    return validIndex(classes, index_) ? &classes[std::size_t(index_)] : nullptr;
}

// The cell classes are local to this source, so the members have a more general type. The cast
// holds because the constructor puts a CategorySwatchCell into swatch_.
quint32 InstrumentCategoryRow::swatchColor() const { return static_cast<CategorySwatchCell *>(swatch_)->color(); }

bool InstrumentCategoryRow::arrowUp() const { return static_cast<CategorySwatchCell *>(swatch_)->up(); }

QString InstrumentCategoryRow::countText() const {
    return static_cast<CategoryCountCell *>(count_)->countText();
}

// Can run any number of times: each part is compared with what is already shown, and an unchanged
// class causes no repaint, no new picker and no animation.
void InstrumentCategoryRow::refresh() {
    const InstrumentClass *own = instrumentClass();
    if (own == nullptr) {
        // The class went before the host rebuilt its rows.
        setEnabled(false);
        return;
    }
    setEnabled(true);
    const auto utility = needs_.providers.read(utilityStatesProvider);
    const auto settings = needs_.providers.read(instrumentNotifierProvider);
    static_cast<CategorySwatchCell *>(swatch_)->setLook(categorySwatchColor(utility->daw, *settings, *own),
                                                     own->expanded);
    static_cast<CategoryCountCell *>(count_)->setCount(instrumentCountText(int(own->types.size())));
    // While the field has focus its text belongs to the user. It may be a refused name that
    // differs from the class's, and overwriting it would lose the typing and move the cursor.
    if (!name_->hasFocus() && name_->text() != own->getName()) {
        name_->setText(own->getName());
    }

    // The null check makes the first call build a picker even when the route is empty and so
    // equals the initial label. Later calls act only when the route has changed.
    if (picker_ == nullptr || pickerLabel_ != own->route) {
        pickerLabel_ = own->route;
        if (auto *button = qobject_cast<OutputPickerButton *>(picker_)) {
            button->setLabel(pickerLabel_);
        } else {
            const SettingsNeeds store = needs_;
            const int index = index_;
            const auto rebuildFn = rebuild_;
            // Turns null if the host widget is destroyed before the picker asks for outputs, where
            // a plain pointer would dangle.
            const QPointer<QWidget> host = anchor_;
            picker_ = routingDestinationPicker(
                anchor_.data(), needs_.providers,
                [store, host]() -> QCoro::Task<> { co_await loadCategoryRouteOutputs(store, host.data()); },
                [store, index, rebuildFn](const RouteOutput &output) {
                    chooseCategoryRoute(store, index, output, rebuildFn);
                },
                pickerLabel_);
            picker_->setObjectName(u"routePicker"_s);
            picker_->setFixedWidth(categoryColumns::routing);
            auto *cells = static_cast<QHBoxLayout *>(delete_->parentWidget()->layout());
            // Counting from 0, the delete button starts at 9 with two stretches before it at 7 and
            // 8. Inserting at 8 puts the picker between the stretches, which spaces it like the
            // other cells.
            cells->insertWidget(cells->indexOf(delete_) - 1, picker_);
        }
    }

    // The palette is built when the row is first open and is kept after it closes. It goes by
    // currentDaw, whereas the swatch colour above goes by daw.
    if (own->expanded) {
        placePalette(utility->currentDaw != Daw::protools);
    }
    const int wanted = own->expanded ? kExpandedHeight : kCollapsedHeight;
    // Compared with the target and not with height(), which lies somewhere in between during an
    // animation; otherwise each refresh meanwhile would start the animation again.
    if (wanted != target_) {
        target_ = wanted;
        setRowHeight(wanted);
    }
}

// Keeps the present palette if it already suits the DAW, and otherwise replaces it.
void InstrumentCategoryRow::placePalette(bool logic) {
    const auto daw = logic ? Daw::logicpro : Daw::protools;
    if (palette_ != nullptr && palette_->daw() == daw) {
        return;
    }
    if (palette_ != nullptr) {
        // Hiding takes the old palette out of the layout at once. deleteLater() puts off its
        // destruction until control is back in the event loop, in case one of its own handlers is
        // still on the stack.
        palette_->hide();
        palette_->deleteLater();
    }
    if (logic) {
        palette_ = new InstrumentColorPickerLogic(needs_, index_, rebuild_, this);
    } else {
        palette_ = new InstrumentColorPicker(needs_, index_, rebuild_, this);
    }
    // Position 1 is right below the line and above the stretch.
    column_->insertWidget(1, palette_);
}

void InstrumentCategoryRow::setRowHeight(int height) {
    // Raised before anything else, so that an animation still running is outdated even when the
    // height is then set directly, as happens for a hidden row.
    const int run = ++animation_;
    if (!isVisible()) {
        setFixedHeight(height);
        return;
    }
    // Starts from the height at this moment, so a row closed while half open turns back from there
    // without a jump.
    const int from = this->height();
    scope_.start(animateOnClock(needs_.clock, kExpandDuration, easeInOutCurve(), [this, run, from, height](qreal t) {
        // An older run sees a newer number here and leaves the height to the later one.
        if (animation_ != run) {
            return false;
        }
        // Linear between the two heights, with the easing already in t: from 40 to 100, a t of 0.5
        // gives 70, and a t of 1 gives the target itself.
        setFixedHeight(int(std::lround(from + (height - from) * t)));
        return true;
    }, scope_.token()));
}

// Each keystroke is tried as a rename. With another class named "Bass", typing "Bas" is stored,
// but the final "s" is refused: the field shows "Bass" in red while the class stays "Bas".
void InstrumentCategoryRow::onNameEdited(const QString &text) {
    nameRejected_ = !renameCategory(needs_, index_, text);
    styleName(nameRejected_);
}

// Runs on Return or when the field loses focus. An accepted name is already stored by then, so
// there is work only after a refusal.
void InstrumentCategoryRow::onNameLeft() {
    if (!nameRejected_) {
        return;
    }
    const InstrumentClass *own = instrumentClass();
    if (own != nullptr) {
        // The last accepted name, with the cursor kept where it can be.
        const int cursor = std::min(name_->cursorPosition(), int(own->getName().size()));
        name_->setText(own->getName());
        name_->setCursorPosition(cursor);
    }
    nameRejected_ = false;
    styleName(false);
}

void InstrumentCategoryRow::styleName(bool error) {
    const AppleHigTheme hig = appTheme(this);
    // A new style sheet replaces the former one whole, so background and border have to be given
    // again along with the colour.
    name_->setStyleSheet(u"QLineEdit { background: transparent; border: none; color: %1; }"_s.arg(
        cssColor(error ? hig.errorRed : hig.primaryLabel)));
}

} // namespace kavrin
