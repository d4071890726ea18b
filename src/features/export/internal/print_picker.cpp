/*
 * Lets the user choose which categories and tracks go into one print, in two cards with a list
 * each. A tap in a list goes through a toggle method to the picker model, which changes the print;
 * selectionChanged() then repaints both lists, brings the header checkboxes up to date and tells
 * the owner. The list models read the print's own objects, so no second copy of the ticks has to
 * be kept in step. Category toggles first pass through afterRoutingRead(), which holds them back
 * while the session's routing is being read. Two free functions at the end fill in and colour a
 * print's categories without the widget.
 */
#include "features/export/internal/print_picker.h"

#include "base/utils/log.h"
#include "features/export/internal/export_main_view.h"
#include "features/export/internal/new_category_prompt.h"
#include "features/export/internal/print_picker_model.h"
#include "models/export/export_data_model.h"
#include "models/export/print_model.h"
#include "state/providers.h"
#include "ui/controls/elegant_toggle.h"
#include "ui/controls/static_text_label.h"
#include "ui/controls/zelta_checkbox.h"
#include "ui/controls/zelta_menu_search_field.h"
#include "ui/controls/zelta_scroll_bar.h"
#include "ui/controls/zelta_text_button.h"
#include "ui/shell/app_context.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/confirmation_dialog.h"
#include "ui/shell/error_presenter.h"
#include "ui/shell/export_refresh.h"
#include "ui/shell/popup_backdrop.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/painting.h"
#include "ui/theme/readable_text_color.h"
#include "ui/theme/zelta_theme.h"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QHBoxLayout>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

constexpr int kChipHeight = 24;
constexpr int kChipPadding = 10;
constexpr int kBoxSize = ZeltaCheckbox::kBoxSize;
constexpr int kRowIndent = 8;
// The chip starts after the indent, the checkbox and a 4 px gap; painting and hit testing both use
// this, so change it here and not in one of them.
constexpr int kChipLeft = kRowIndent + ZeltaCheckbox::kSize + 4;

// A rounded pill tinted with the colour, faint fill and stronger border, as wide as the name needs
// up to `room`. The name is laid out once: that layout sizes the pill and is drawn, unless the name
// must be cut to fit.
void paintChip(QPainter &painter, QPointF topLeft, int room, const QString &text, const QFont &font, QRgb rgba,
               const QColor &textColor, const QColor &border) {
    const ShapedLine line(text, font, painter.device());
    // Padding on both sides and 2 px for the border come off the room: 200 leaves 200 - 20 - 2 =
    // 178 for the name.
    const int textRoom = room - 2 * kChipPadding - 2;
    const bool fits = line.fitsIn(textRoom);
    // A name 50 px wide makes a pill of 50 + 20 + 2 = 72 px; one that does not fit takes the whole
    // room and is cut when drawn.
    const QRectF box(topLeft, QSizeF(fits ? qRound(line.naturalWidth()) + 2 * kChipPadding + 2 : room, kChipHeight));
    QColor fill = QColor::fromRgba(rgba);
    fill.setAlphaF(0.15f);
    paintRoundedBox(painter, box, (box.height() - 1) / 2, fill, border, 1);
    const QRectF pill = box.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.save();
    painter.setPen(textColor);
    line.draw(painter, pill.adjusted(kChipPadding, 0, -kChipPadding, 0), textRoom);
    painter.restore();
}

// A small icon action drawn by a function, so it takes the theme's colour at any size.
class GlyphButton : public QAbstractButton {
public:
    using Glyph = std::function<void(QPainter &, const QRectF &, const QColor &)>;
    // The name serves as both tooltip and accessible name. onTap may be empty, in which case
    // nothing is connected: the two arrow buttons do this because their handlers need the button's
    // own pointer, which exists only after construction.
    GlyphButton(Glyph glyph, const QString &name, std::function<void()> onTap, QWidget *parent = nullptr)
        : QAbstractButton(parent), glyph_(std::move(glyph)) {
        setAccessibleName(name);
        setToolTip(name);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(28, 28);
        if (onTap) {
            connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
        }
    }
    void setGlyph(Glyph glyph) {
        glyph_ = std::move(glyph);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        // A 16 px glyph centred in the 28 px button, 6 px on each side. The colour is picked at
        // paint time, so a theme change needs nothing more than a repaint.
        glyph_(painter, QRectF(6, 6, 16, 16), underMouse() ? hig.primaryLabel : hig.secondaryLabel);
    }

private:
    Glyph glyph_;
};

// Turns a line icon into a glyph function; the icon is captured by value, so the result can
// outlive this call.
GlyphButton::Glyph iconGlyph(LineIcon icon) {
    return [icon](QPainter &painter, const QRectF &box, const QColor &color) { paintLineIcon(painter, icon, box, color); };
}

void plusGlyph(QPainter &painter, const QRectF &box, const QColor &color) {
    // The colour is part of the cache key, so the normal and the hovered look do not share one
    // picture.
    paintCachedGlyph(painter, box, 2, shapeKey(u"picker-plus", {double(color.rgba())}), [&](QPainter &target, const QRectF &area) {
        target.setRenderHint(QPainter::Antialiasing);
        target.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = area.center();
        // Each arm reaches 0.38 of the width from the centre: 6.08 px in an area 16 px wide.
        const qreal r = area.width() * 0.38;
        target.drawLine(c - QPointF(r, 0), c + QPointF(r, 0));
        target.drawLine(c - QPointF(0, r), c + QPointF(0, r));
    });
}

// A circular arrow: the session is read again.
void refreshGlyph(QPainter &painter, const QRectF &box, const QColor &color) {
    paintCachedGlyph(painter, box, 2, shapeKey(u"picker-refresh", {double(color.rgba())}), [&](QPainter &target, const QRectF &area) {
        target.setRenderHint(QPainter::Antialiasing);
        target.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        target.setBrush(Qt::NoBrush);
        const QRectF ring = area.adjusted(2, 2, -2, -2);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this one
        // starts at 60 degrees and sweeps 290, leaving a gap of 70.
        target.drawArc(ring, 60 * 16, 290 * 16);
        // The arrow's tip sits where the arc starts, at 60 degrees: cos 60 = 0.5 of the radius to
        // the right, and (1 - sin 60) / 2 = 0.067 of the height below the top. Moving the arc's
        // start means working out both factors again.
        const QPointF tip(ring.center().x() + ring.width() / 2 * 0.5, ring.top() + ring.height() * 0.067);
        target.drawPolyline(QPolygonF({tip + QPointF(-4.5, -2.5), tip, tip + QPointF(-1.5, 4.5)}));
    });
}

} // namespace

namespace picker_detail {

// What the delegate needs beyond Qt's own roles: the row's colour, and whether it is off the
// session's routing.
enum Role { colorRole = Qt::UserRole + 1, warningRole };

// One row of the picker: a track or a category, shown alike.
struct PickerRow {
    // A reference into the print's own track or category, so a row must be used at once and not
    // kept: a change to those lists could leave it dangling.
    const QString &name;
    bool selected;
    QRgb color;
    bool offRouting = false;
};

// The rows of one of the picker's lists; they read the print's own objects, so a tick shows at once.
class PickerRows : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Announces changed ticks without resetting the model, so the scroll position and current row
    // stay. An empty list is skipped, as it has no first and last row to name.
    void selectionChanged() {
        if (rowCount() > 0) {
            emit dataChanged(index(0), index(rowCount() - 1), {Qt::CheckStateRole});
        }
    }
    QVariant data(const QModelIndex &index, int role) const override {
        // The bounds check here is what lets rowAt() index its vectors directly.
        if (!index.isValid() || index.row() >= rowCount()) {
            return {};
        }
        const PickerRow row = rowAt(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row.name;
        case Qt::CheckStateRole:
            return row.selected ? Qt::Checked : Qt::Unchecked;
        case Qt::ToolTipRole:
            // An invalid value means no tooltip; PickerList::viewportEvent() relies on that to
            // tell which rows have one.
            return row.offRouting ? QVariant(warningTooltip()) : QVariant();
        case colorRole:
            return QVariant::fromValue(row.color);
        case warningRole:
            return row.offRouting;
        default:
            return {};
        }
    }

    static QString warningTooltip() {
        // The table gives the rich text a fixed width to wrap at, and escaping keeps any markup
        // characters in the warning as plain text.
        return u"<table width=\"%1\"><tr><td>%2</td></tr></table>"_s.arg(StickyHeadersListScreen::kTooltipWidth)
            .arg(StickyHeadersListScreen::kWarningText.toHtmlEscaped());
    }

protected:
    virtual PickerRow rowAt(int row) const = 0;
};

// The shown tracks, in list order.
class TrackRows : public PickerRows {
public:
    explicit TrackRows(std::shared_ptr<PrintModel> print, QObject *parent) : PickerRows(parent), print_(std::move(print)) {}

    // Replaces the shown rows. It is a full reset because a filter can add and remove rows
    // anywhere; each position is an index into the print's tracks, so with positions 2 and 5, row
    // 1 shows track 5. The positions must be set again if the print's tracks are reordered or
    // removed.
    void setPositions(std::vector<int> positions) {
        beginResetModel();
        positions_ = std::move(positions);
        endResetModel();
    }
    int positionAt(int row) const { return positions_[std::size_t(row)]; }
    int rowCount(const QModelIndex &parent = {}) const override {
        // The list is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : int(positions_.size());
    }

protected:
    PickerRow rowAt(int row) const override {
        const TrackModel &track = print_->tracks[std::size_t(positionAt(row))];
        return {track.name, track.selected, track.color};
    }

private:
    std::shared_ptr<PrintModel> print_;
    std::vector<int> positions_;
};

// The print's categories; one off the session's routing shows the warning instead of its box.
class CategoryRows : public PickerRows {
public:
    CategoryRows(std::shared_ptr<PrintModel> print, std::vector<bool> offRouting, QObject *parent)
        : PickerRows(parent), print_(std::move(print)), offRouting_(std::move(offRouting)) {}

    int rowCount(const QModelIndex &parent = {}) const override {
        // The routing flags are a snapshot while the category list is live, so the smaller count
        // is used to keep both lookups in range: 5 categories with 4 flags give 4 rows.
        return parent.isValid() ? 0 : int(std::min(print_->categories->size(), offRouting_.size()));
    }

protected:
    PickerRow rowAt(int row) const override {
        const ExportCategory &category = *(*print_->categories)[std::size_t(row)];
        return {category.categoryName, category.selected, category.color, offRouting_[std::size_t(row)]};
    }

private:
    std::shared_ptr<PrintModel> print_;
    std::vector<bool> offRouting_;
};

// Where a row's box, or its routing warning, sits.
QRect boxArea(const QRect &row) {
    // Centred vertically in the row. The delegate paints by this rectangle and PickerList tests
    // taps against it, so both must keep using it.
    return {row.left() + kRowIndent, row.top() + (row.height() - ZeltaCheckbox::kSize) / 2, ZeltaCheckbox::kSize,
            ZeltaCheckbox::kSize};
}

// Paints a row: the box (or the routing warning), then the name's chip.
class PickerRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const AppleHigTheme hig = appTheme(qobject_cast<QWidget *>(parent()));
        const QRect row = option.rect;
        if (option.state.testFlag(QStyle::State_MouseOver)) {
            painter->fillRect(row, hig.hairline);
        }
        const QRect box = boxArea(row);
        if (index.data(warningRole).toBool()) {
            // The warning may differ in size from the checkbox, so it is placed by matching
            // centres instead of corners.
            const QRect warning(QPoint(0, 0), QSize(StickyHeadersListScreen::kWarningSize, StickyHeadersListScreen::kWarningSize));
            painter->drawPixmap(warning.translated(box.center() - warning.center()), warningPixmap());
        } else {
            const QRect inner(QPoint(0, 0), QSize(kBoxSize, kBoxSize));
            ZeltaCheckbox::paintBox(*painter, QRectF(inner.translated(box.center() - inner.center())),
                                    index.data(Qt::CheckStateRole).toInt() == Qt::Checked, hig);
        }
        const QRgb color = index.data(colorRole).value<QRgb>();
        paintChip(*painter, QPointF(row.left() + kChipLeft, row.top() + (row.height() - kChipHeight) / 2),
                  row.width() - kChipLeft - kRowIndent, index.data(Qt::DisplayRole).toString(), option.font, color,
                  hig.primaryLabel, chipBorder(color, hig.elevatedBackground));
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        // Only the height matters, since a vertical list stretches its rows to its own width. It
        // is the same for every row, which setUniformItemSizes() requires.
        return {0, StickyHeadersListScreen::kRowHeight};
    }

private:
    // The chip's border as it shows on the card, made to stand out where a dark class would vanish.
    // Kept per colour: finding the shade takes dozens of luminance steps, and a session has few
    // colours.
    QColor chipBorder(QRgb rgba, const QColor &card) const {
        // The cache is keyed by the row's colour alone, but the shade also depends on the card
        // behind it, so a new card colour, as after a theme change, empties it.
        if (card != bordersCard_) {
            borders_.clear();
            bordersCard_ = card;
        }
        auto found = borders_.constFind(rgba);
        if (found == borders_.constEnd()) {
            // The border is mixed 70 % of the way from the card to the colour before its contrast
            // with the card is adjusted.
            found = borders_.insert(rgba, visibleEdgeColor(lerpColor(card, QColor::fromRgba(rgba), 0.7), card));
        }
        return *found;
    }
    const QPixmap &warningPixmap() const {
        if (warning_.isNull()) {
            const int size = StickyHeadersListScreen::kWarningSize;
            warning_ = lineIcon(LineIcon::warning, size, QColor::fromRgba(StickyHeadersListScreen::kWarningAmber))
                           .pixmap(size, size);
        }
        return warning_;
    }
    // These are mutable because paint() is const yet fills the caches on first use.
    mutable QPixmap warning_;
    mutable QHash<QRgb, QColor> borders_;
    mutable QColor bordersCard_;
};

// One of the picker's lists: a tap or Space on a row toggles it, Shift held for a range. Its
// tooltips take the warning's amber look.
class PickerList : public QListView {
public:
    // Where a tap toggles a row: anywhere on it, or only on its box (never on the warning) and name.
    enum class Taps { wholeRow, boxAndName };

    // The tap callback gets the row in this list and whether Shift was held; what that row stands
    // for is left to the caller.
    PickerList(Taps taps, std::function<void(int row, bool shift)> onTap, QWidget *parent)
        : QListView(parent), taps_(taps), onTap_(std::move(onTap)) {
        setUniformItemSizes(true);
        // The ticks live in the print, so the view keeps no selection of its own that could
        // disagree with them.
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setMouseTracking(true);
        setFrameShape(QFrame::NoFrame);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBar(new ZeltaScrollBar(Qt::Vertical));
        setCursor(Qt::PointingHandCursor);
        setItemDelegate(new PickerRowDelegate(this));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        pressed_ = indexAt(event->position().toPoint());
        QListView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        const QModelIndex released = indexAt(event->position().toPoint());
        QListView::mouseReleaseEvent(event);
        // A tap counts only if the left button goes down and up on the same row: pressing row 3
        // and releasing on row 5 toggles nothing.
        if (event->button() == Qt::LeftButton && released.isValid() && released == pressed_ &&
            tappable(released, event->position().toPoint())) {
            onTap_(released.row(), event->modifiers().testFlag(Qt::ShiftModifier));
        }
        pressed_ = QPersistentModelIndex();
    }
    void keyPressEvent(QKeyEvent *event) override {
        // Space acts on the current row without the tappable() test, as there is no pointer
        // position to check. The event stops here, so the view does not handle the key a second
        // time.
        if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
            onTap_(currentIndex().row(), event->modifiers().testFlag(Qt::ShiftModifier));
            return;
        }
        QListView::keyPressEvent(event);
    }
    // Outside the rows indexAt() gives an invalid index, whose data is invalid too, so empty space
    // never triggers the styling.
    bool viewportEvent(QEvent *event) override {
        if (event->type() == QEvent::ToolTip && styleSheet().isEmpty() &&
            indexAt(static_cast<QHelpEvent *>(event)->pos()).data(Qt::ToolTipRole).isValid()) {
            // Styled on first need only: a style sheet makes every later polish of the list slower.
            setStyleSheet(u"QToolTip { background-color: %1; color: black; border: none; }"_s.arg(
                cssColor(QColor::fromRgba(StickyHeadersListScreen::kWarningAmber))));
        }
        return QListView::viewportEvent(event);
    }

private:
    bool tappable(const QModelIndex &index, QPoint at) const {
        if (taps_ == Taps::wholeRow) {
            return true;
        }
        const QRect row = visualRect(index);
        // The box counts as a target only when it is drawn; a row with the warning can still be
        // toggled by its name.
        if (!index.data(warningRole).toBool() && boxArea(row).contains(at)) {
            return true;
        }
        // The same sum as in paintChip(), so the target follows the visible pill: a 60 px name
        // gives 60 + 20 + 2 = 82 px, capped at the room in the row. Change the two together.
        const int width = std::min(fontMetrics().horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 2 * kChipPadding + 2,
                                   row.width() - kChipLeft - kRowIndent);
        return QRect(row.left() + kChipLeft, row.top() + (row.height() - kChipHeight) / 2, width, kChipHeight).contains(at);
    }

    Taps taps_;
    std::function<void(int, bool)> onTap_;
    // A persistent index goes invalid when the model is reset, so if the rows are replaced between
    // press and release, the release does not hit another track.
    QPersistentModelIndex pressed_;
};

} // namespace picker_detail

using picker_detail::CategoryRows;
using picker_detail::PickerList;
using picker_detail::TrackRows;

// The picker model gets its copy of the print pointer before the pointer is moved into print_.
// Members are initialised in the order of their declaration, so picker_ has to stay declared ahead
// of print_.
StickyHeadersListScreen::StickyHeadersListScreen(AppContext &context, std::shared_ptr<PrintModel> print,
                                                 bool isNewPrint, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), context_(context), picker_(PrintPickerModel::create(context.providers, print, isNewPrint)),
      print_(std::move(print)), onChanged_(std::move(onChanged)), model_(context.providers.read(exportProvider)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    buildCategoriesCard(column);
    buildTracksCard(column);
    // The cards must exist by now: this fills the track rows made in buildTracksCard(), and
    // syncHeaders() then sets the checkboxes from the picker model.
    rows_->setPositions(picker_->shownTrackPositions());
    syncHeaders();
}

StickyHeadersListScreen::~StickyHeadersListScreen() = default;

std::vector<int> StickyHeadersListScreen::shownTrackPositions() const { return picker_->shownTrackPositions(); }

QListView *StickyHeadersListScreen::trackList() const { return list_; }

QListView *StickyHeadersListScreen::categoryList() const { return categoryList_; }

// The tracks' header checkbox speaks for the shown tracks, so it has to be worked out again
// whenever the filter changes what is shown.
void StickyHeadersListScreen::filterTracks(const QString &text) {
    picker_->filterTracks(text);
    rows_->setPositions(picker_->shownTrackPositions());
    syncHeaders();
}

// The toggle may run later than the tap, once the routing is read. Nothing is repainted or
// reported if the picker model refuses the change.
void StickyHeadersListScreen::toggleCategory(int categoryPosition, bool shift) {
    afterRoutingRead([this, categoryPosition, shift] {
        if (picker_->toggleCategory(categoryPosition, shift)) {
            const ExportCategoryList &categories = *print_->categories;
            // A Shift tap can touch a whole range, so the notice then looks at all categories
            // instead of the tapped one.
            showCategoryNotice(shift ? nullptr : categories[std::size_t(categoryPosition)].get());
            selectionChanged();
        }
    });
}

// Takes an index into the print's tracks, not a row of the filtered list; the list's callback
// converts with positionAt() first.
void StickyHeadersListScreen::toggleTrack(int printPosition, bool shift) {
    if (picker_->toggleTrack(printPosition, shift)) {
        selectionChanged();
    }
}

void StickyHeadersListScreen::toggleAllTracks() {
    if (picker_->toggleAllTracks()) {
        selectionChanged();
    } else {
        // Nothing changed, so selectionChanged() is not called; the header checkbox still has to
        // be set back to what the picker model says after the tap.
        syncHeaders();
    }
}

void StickyHeadersListScreen::toggleAllCategories() {
    afterRoutingRead([this] {
        picker_->toggleAllCategories();
        showCategoryNotice(nullptr);
        selectionChanged();
    });
}

// Runs a step once the routing has been read, or right away if no read is needed. Steps run in the
// order they came, and those arriving during a read just join the queue. The read is attempted
// once per picker: routingReadTried_ stays set whatever the outcome, so the steps go ahead even if
// the routing is still wanting.
void StickyHeadersListScreen::afterRoutingRead(std::function<void()> step) {
    afterRouting_.push_back(std::move(step));
    if (readingRouting_) {
        return;
    }
    if (!routingReadTried_ && picker_->needsRoutingRead()) {
        // Both flags are set before the coroutine is called, because a QCoro task starts running
        // at once and could come back into this method before startOwned() returns.
        routingReadTried_ = true;
        readingRouting_ = true;
        // The lambda captures nothing and takes its values as parameters: those are copied into
        // the coroutine's frame, while captures would die with the temporary lambda at the first
        // suspension.
        startOwned(scope_, context_, [](StickyHeadersListScreen *self, AppContext &context) -> QCoro::Task<> {
            co_await self->scope_.guard(readSessionRouting(context));
            self->readingRouting_ = false;
            // An empty step just flushes the queue: with taps A and B waiting, A and B run and the
            // empty one is skipped.
            self->afterRoutingRead({});
        }(this, context_));
        return;
    }
    // The queue is emptied before the steps run, so a step that calls back into this method does
    // not alter the list being walked.
    for (auto &waiting : std::exchange(afterRouting_, {})) {
        if (waiting) {
            waiting();
        }
    }
}

// Says why a category has no tracks to offer. With a tapped category its own reason is shown, with
// null the first non-empty reason among all of them; an empty reason hides the label.
void StickyHeadersListScreen::showCategoryNotice(const ExportCategory *tapped) {
    QString reason;
    if (tapped != nullptr) {
        reason = picker_->emptyCategoryReason(*tapped);
    } else {
        for (const auto &category : *print_->categories) {
            if (reason.isEmpty()) {
                reason = picker_->emptyCategoryReason(*category);
            }
        }
    }
    if (categoryNotice_ != nullptr) {
        categoryNotice_->setText(reason);
        categoryNotice_->setVisible(!reason.isEmpty());
    }
}

void StickyHeadersListScreen::refreshSession() {
    // The restart closes the dialog this picker sits in: nothing of `this` after it.
    startOwned(scope_, context_, [](StickyHeadersListScreen *self, AppContext &context) -> QCoro::Task<> {
        co_await self->scope_.guard(refreshExportSession(self, context, true));
    }(this, context_));
}

void StickyHeadersListScreen::openNewCategoryPrompt() { startOwned(scope_, context_, showDecisionDialog(this, context_)); }

// The common end of every successful toggle. Both lists are repainted whichever was tapped, and
// the owner is told last, when the widget is already consistent.
void StickyHeadersListScreen::selectionChanged() {
    rows_->selectionChanged();
    if (categoryRows_ != nullptr) {
        categoryRows_->selectionChanged();
    }
    syncHeaders();
    if (onChanged_) {
        // A copy: the dialog may rebuild and replace what it handed us.
        const auto onChanged = onChanged_;
        onChanged();
    }
}

// Sets the header boxes from the picker model. The categories' box does not exist when the card
// holds nothing but the button to add one.
void StickyHeadersListScreen::syncHeaders() {
    if (tracksCheckbox_ != nullptr) {
        tracksCheckbox_->setValue(picker_->allShownTracksSelected());
    }
    if (categoriesCheckbox_ != nullptr) {
        categoriesCheckbox_->setValue(picker_->allCategoriesSelected());
    }
}

void StickyHeadersListScreen::buildCategoriesCard(QVBoxLayout *column) {
    auto *card = new DialogInsetCard(this);
    card->setObjectName(u"categoriesCard"_s);
    card->setMaximumHeight(kCategoriesMaxHeight);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    column->addWidget(card);

    // The test is on the session's categories, not the print's. This early return leaves the list,
    // its rows, the header checkbox and the notice unmade, which is why the methods above check
    // them for null.
    if (context_.providers.read(exportCategoriesProvider)->categories().empty()) {
        auto *add = new ZeltaTextButton(u"+ Add a category"_s, ZeltaTextButtonVariant::secondary, Sizes::sm,
                                        [this] { openNewCategoryPrompt(); }, card);
        add->setObjectName(u"addCategoryButton"_s);
        layout->addWidget(add, 0, Qt::AlignLeft);
        return;
    }

    // The header row is a layout, not a widget: each widget the dialog makes and shows costs its
    // opening a little.
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    categoriesCheckbox_ = new ZeltaCheckbox(false, [this](bool) { toggleAllCategories(); }, card);
    categoriesCheckbox_->setObjectName(u"categoriesSelectAll"_s);
    categoriesCheckbox_->setAccessibleName(u"Select all categories"_s);
    header->addWidget(categoriesCheckbox_);
    header->addWidget(new StaticTextLabel(u"Categories"_s, card));
    auto *arrow = new GlyphButton(iconGlyph(LineIcon::chevronDown), u"Show or hide categories"_s, {}, card);
    arrow->setObjectName(u"categoriesArrow"_s);
    // Folding hides the list alone; the header and the notice stay in place, and the ticks are
    // untouched.
    connect(arrow, &QAbstractButton::clicked, this, [this, arrow] {
        categoriesExpanded_ = !categoriesExpanded_;
        arrow->setGlyph(iconGlyph(categoriesExpanded_ ? LineIcon::chevronDown : LineIcon::chevronRight));
        categoryList_->setVisible(categoriesExpanded_);
    });
    header->addWidget(arrow);
    header->addStretch(1);
    auto *add = new GlyphButton(plusGlyph, u"Add a category"_s, [this] { openNewCategoryPrompt(); }, card);
    add->setObjectName(u"addCategory"_s);
    header->addWidget(add);
    auto *refresh = new GlyphButton(refreshGlyph, u"Refresh"_s, [this] { refreshSession(); }, card);
    refresh->setObjectName(u"refreshCategories"_s);
    header->addWidget(refresh);
    layout->addLayout(header);

    // One flag per category, in the same order, worked out once here; CategoryRows matches them to
    // the categories by position.
    std::vector<bool> offRouting;
    for (const auto &category : *print_->categories) {
        offRouting.push_back(!picker_->isValid(*category));
    }
    categoryRows_ = new CategoryRows(print_, std::move(offRouting), this);
    // The rows follow the print's categories one to one, so the row number can be passed on as the
    // category's position.
    categoryList_ = new PickerList(PickerList::Taps::boxAndName, [this](int row, bool shift) { toggleCategory(row, shift); }, card);
    categoryList_->setObjectName(u"categoryList"_s);
    // As tall as its rows, up to what the card leaves it.
    categoryList_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    categoryList_->setModel(categoryRows_);
    layout->addWidget(categoryList_, 1);
    categoryNotice_ = new QLabel(card);
    categoryNotice_->setObjectName(u"categoryNotice"_s);
    categoryNotice_->setTextFormat(Qt::PlainText);
    categoryNotice_->setWordWrap(true);
    categoryNotice_->hide();
    layout->addWidget(categoryNotice_);
}

void StickyHeadersListScreen::buildTracksCard(QVBoxLayout *column) {
    auto *card = new DialogInsetCard(this);
    card->setObjectName(u"tracksCard"_s);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    // The stretch gives this card the height left over by the categories card, which has a fixed
    // maximum.
    column->addWidget(card, 1);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    tracksCheckbox_ = new ZeltaCheckbox(false, [this](bool) { toggleAllTracks(); }, card);
    tracksCheckbox_->setObjectName(u"tracksSelectAll"_s);
    tracksCheckbox_->setAccessibleName(u"Select all shown tracks"_s);
    header->addWidget(tracksCheckbox_);
    header->addWidget(new StaticTextLabel(u"Tracks"_s, card));
    search_ = new ZeltaMenuSearchField(u"Search tracks"_s, card);
    search_->setObjectName(u"searchTracks"_s);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString &text) { filterTracks(text); });
    header->addWidget(search_, 1);
    if (picker_->isLogic()) {
        // Index 0, "Tracks", stands for a stored value of true and index 1, "All", for false; the
        // handler below writes it back by the same rule.
        logicToggle_ = new ElegantToggle({u"Tracks"_s, u"All"_s},
                                         context_.providers.read(logicTracksViewVisualization)->value() ? 0 : 1, card);
        logicToggle_->setObjectName(u"logicTracksToggle"_s);
        logicToggle_->setFixedWidth(kToggleWidth);
        connect(logicToggle_, &ElegantToggle::changed, this, [this](int index) {
            context_.providers.read(logicTracksViewVisualization)->setValue(index == 0);
            filterTracks(QString());
        });
        header->addWidget(logicToggle_);
    }
    auto *arrow = new GlyphButton(iconGlyph(LineIcon::chevronDown), u"Show or hide tracks"_s, {}, card);
    arrow->setObjectName(u"tracksArrow"_s);
    connect(arrow, &QAbstractButton::clicked, this, [this, arrow] {
        tracksExpanded_ = !tracksExpanded_;
        arrow->setGlyph(iconGlyph(tracksExpanded_ ? LineIcon::chevronDown : LineIcon::chevronRight));
        list_->setVisible(tracksExpanded_);
    });
    header->addWidget(arrow);
    layout->addLayout(header);

    rows_ = new TrackRows(print_, this);
    // The row is translated at tap time, so it follows the filter in force then: if the second
    // shown row is track 5, tapping it toggles track 5.
    list_ = new PickerList(PickerList::Taps::wholeRow, [this](int row, bool shift) { toggleTrack(rows_->positionAt(row), shift); },
                           card);
    list_->setObjectName(u"trackList"_s);
    list_->setModel(rows_);
    layout->addWidget(list_, 1);
}

// Completes a print in place from the session's categories and tracks. A print without a category
// list gets an empty one first, because the lookup and append that follow work on an existing
// list. The names handed back are the tracks that were added, and they are used for logging alone.
void setCategoriesFromTracksExternal(AppContext &context, const std::shared_ptr<PrintModel> &print) {
    if (!print->categories) {
        print->categories = std::make_shared<ExportCategoryList>();
    }
    const auto model = context.providers.read(exportProvider);
    const QString name = print->name;
    logDebug(u"DEBUG setCategoriesFromTracks: Print '"_s + name + u"' has "_s + QString::number(print->tracks.size()) +
             u" tracks before processing"_s);
    logDebug(u"DEBUG setCategoriesFromTracks: Provider sessionTracks has "_s +
             QString::number(model->sessionTracks.size()) + u" tracks"_s);
    const std::vector<QString> added = appendMissingCategoriesAndTracks(
        *print, context.providers.read(exportCategoriesProvider)->categories(), model->sessionTracks);
    for (const QString &track : added) {
        logDebug(u"DEBUG setCategoriesFromTracks: Added track '"_s + track + u"' to print '"_s + name + u"'"_s);
    }
    logDebug(u"DEBUG setCategoriesFromTracks: Print '"_s + name + u"' now has "_s + QString::number(print->tracks.size()) +
             u" tracks after processing"_s);
}

// Recolours the print's categories in place from the session's data. A print without a category
// list has nothing to colour and is left as it is, unlike in the function above, which would
// create the list.
void setCategoriesColorBasedOnTracksExternal(AppContext &context, const std::shared_ptr<PrintModel> &print) {
    if (!print->categories) {
        return;
    }
    colourCategories(*print, *context.providers.read(exportProvider));
}

} // namespace kavrin
