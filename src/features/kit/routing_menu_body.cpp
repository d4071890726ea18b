/*
 * Builds the searchable list of outputs and buses inside a menu. The body holds the query, the tab
 * and the highlight; `rebuild()` works out the shown entries from them and the store, then passes
 * them to the painted list, the tab switch and the text for an empty list. Those widgets report
 * hovers and taps through callbacks and leave the decisions to the body. Keys come in through an
 * event filter on the search field or straight to the body, and both ways end in `handleKey()`. A
 * choice closes the menu first and then hands the output over.
 */
#include "features/kit/routing_menu_body.h"

#include "state/route_output_notifier.h"
#include "ui/controls/animated_value.h"
#include "ui/controls/zelta_menu_search_field.h"
#include "ui/theme/painting.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Used both as tags on the rows and as labels of the switch.
const QString outputTag = u"Output"_s;
const QString busTag = u"Bus"_s;

// The rows of the differences between the routing menu and its export twin.
struct BodyLook {
    int width;
    QString hint;
    int gapUnderSearch;
    int listMaxHeight;
};

// With rows of 34 pixels, 240 shows seven rows and 2 pixels of the next, while 260 shows seven and
// more than half of the eighth.
BodyLook lookOf(OutputMenuKind kind) {
    if (kind == OutputMenuKind::routing) {
        return {260, u"Search output or bus\u2026"_s, 10, 240};
    }
    return {240, u"Search output\u2026"_s, 8, 260};
}

constexpr int kSideInset = 8;
constexpr int kLabelSize = 12;
constexpr int kTagGap = 8;
constexpr qreal kHighlightRadius = 6;
constexpr int kTabsGap = 8;

QColor whiteAt(qreal opacity) {
    QColor white(Qt::white);
    white.setAlphaF(float(opacity));
    return white;
}

// Keeps the store's order. Without a pattern every output stays; with one, a match anywhere in the
// display name is enough.
std::vector<RouteEntry> tagged(const std::vector<RouteOutput> &outputs, const QString &tag,
                               const std::optional<QRegularExpression> &pattern) {
    std::vector<RouteEntry> entries;
    for (const RouteOutput &output : outputs) {
        if (!pattern || pattern->match(output.getDisplayName()).hasMatch()) {
            entries.push_back({output, tag});
        }
    }
    return entries;
}

QFont tagFont() {
    QFont font = zeltaFont(9, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    return font;
}

} // namespace

// Spaces count for nothing on either side: "Bus 1" is reduced to "bus1" and becomes
// `b\s*u\s*s\s*1`, which finds "BUS 1", "bus1" and "My Bus 12" alike. A query of spaces only gives
// no pattern, which callers take as no filter.
std::optional<QRegularExpression> routeSearchPattern(const QString &query) {
    if (query.trimmed().isEmpty()) {
        return std::nullopt;
    }
    QString compact = query.toLower();
    compact.remove(QRegularExpression(u"\\s+"_s));
    QStringList pieces;
    // Whole code points, so a character outside the basic plane is never split into halves.
    for (const char32_t codePoint : compact.toUcs4()) {
        pieces << QRegularExpression::escape(QString::fromUcs4(&codePoint, 1));
    }
    return QRegularExpression(pieces.join(u"\\s*"_s), QRegularExpression::CaseInsensitiveOption);
}

// A search on the routing menu looks through both lists whatever the tab, outputs first and buses
// after them. The tab counts only while the query is blank, and the export list ignores it
// altogether.
std::vector<RouteEntry> shownRouteEntries(OutputMenuKind kind, const RouteOutputNotifier &routes,
                                          const QString &query, int tab) {
    const std::optional<QRegularExpression> pattern = routeSearchPattern(query);
    if (kind == OutputMenuKind::exportOutputs) {
        return tagged(routes.getRouteExportNames(), QString(), pattern);
    }
    if (!pattern) {
        return tab == 0 ? tagged(routes.getRouteOutputNames(), outputTag, pattern)
                        : tagged(routes.getRouteBusNames(), busTag, pattern);
    }
    std::vector<RouteEntry> entries = tagged(routes.getRouteOutputNames(), outputTag, pattern);
    std::vector<RouteEntry> buses = tagged(routes.getRouteBusNames(), busTag, pattern);
    entries.insert(entries.end(), buses.begin(), buses.end());
    return entries;
}

// ---- RouteList -----------------------------------------------------------------------------------

RouteList::RouteList(std::function<void(int)> onHover, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), onHover_(std::move(onHover)), onTap_(std::move(onTap)) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would
    // highlight nothing.
    setMouseTracking(true);
    // With no focus policy here, Qt looks up the parents for one that takes a click, and so
    // reaches the body.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The fixed height gives the scroll area its range: 10 entries make 340 pixels. The highlight is
// left as it was, so the caller has to set one that fits the new entries.
void RouteList::setEntries(const std::vector<RouteEntry> &entries, bool showTags) {
    entries_ = entries;
    showTags_ = showTags;
    setFixedHeight(int(entries_.size()) * kRowHeight);
    update();
}

void RouteList::setHighlight(int index) {
    if (highlight_ != index) {
        highlight_ = index;
        update();
    }
}

QRect RouteList::rowRect(int index) const { return {0, index * kRowHeight, width(), kRowHeight}; }

// Returns -1 outside the rows. The test for a negative `y` is needed because integer division
// rounds towards zero: -5 / 34 is 0, which would pass for the first row. The horizontal position
// is not looked at.
int RouteList::rowAt(QPoint point) const {
    const int index = point.y() / kRowHeight;
    return point.y() >= 0 && index < int(entries_.size()) ? index : -1;
}

QSize RouteList::sizeHint() const { return {200, int(entries_.size()) * kRowHeight}; }

void RouteList::paintEvent(QPaintEvent *event) {
    const AppleHigTheme hig = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = zeltaFont(kLabelSize);
    const QFont pillFont = tagFont();
    const QFontMetrics labelMetrics(labelFont);
    const QFontMetrics pillMetrics(pillFont);
    // Only rows touched by the area to repaint are drawn: from 100 to 180 these are rows 2 to 5.
    // With no entries `last` is -1 and the loop never runs.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(int(entries_.size()) - 1, event->rect().bottom() / kRowHeight);
    for (int i = first; i <= last; ++i) {
        const QRect row = rowRect(i);
        if (i == highlight_) {
            fillRoundedRect(p, row, kHighlightRadius, whiteAt(0.06));
        }
        const RouteEntry &entry = entries_[size_t(i)];
        QRect text = row.adjusted(kSideInset, 0, -kSideInset, 0);
        if (showTags_ && !entry.tag.isEmpty()) {
            const int pillWidth = pillMetrics.horizontalAdvance(entry.tag) + 10;
            const int pillHeight = pillMetrics.height() + 4;
            // `QRect::right()` is the last pixel inside the rectangle, hence the + 1. In a row 244
            // wide the text area ends at 235, so a pill of 40 starts at 196 and ends at 235 as
            // well.
            const QRect pill(text.right() - pillWidth + 1, row.center().y() - pillHeight / 2, pillWidth,
                             pillHeight);
            // Shortened before the name is elided below, so a long name ends in dots ahead of the
            // pill instead of running under it.
            text.setRight(pill.left() - kTagGap);
            fillRoundedRect(p, pill, 5, hig.controlFill);
            p.setFont(pillFont);
            p.setPen(hig.secondaryLabel);
            p.drawText(pill, Qt::AlignCenter, entry.tag);
        }
        p.setFont(labelFont);
        p.setPen(hig.primaryLabel);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   labelMetrics.elidedText(entry.output.getDisplayName(), Qt::ElideRight, text.width()));
    }
}

void RouteList::mouseMoveEvent(QMouseEvent *event) {
    const int row = rowAt(event->position().toPoint());
    // Moves within the highlighted row are not reported. `highlight_` changes only when the owner
    // answers through `setHighlight()`.
    if (row >= 0 && row != highlight_) {
        onHover_(row);
    }
    QWidget::mouseMoveEvent(event);
}

void RouteList::mouseReleaseEvent(QMouseEvent *event) {
    const int row = rowAt(event->position().toPoint());
    // `rowAt()` checks the height only, so the test against `rect()` rules out a button released
    // to the side of the list after a drag.
    if (event->button() == Qt::LeftButton && row >= 0 && rect().contains(event->position().toPoint())) {
        // The tap may end the menu; nothing of this list is touched after it.
        onTap_(row);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// ---- RoutingSegmented ----------------------------------------------------------------------------

RoutingSegmented::RoutingSegmented(int selected, std::function<void(int)> onChange, QWidget *parent)
    : QWidget(parent), selected_(selected), onChange_(std::move(onChange)) {
    setFixedHeight(kHeight);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    thumb_ = new AnimatedValue(selected_, kThumbMs, QEasingCurve::OutCubic, [this] { update(); }, this);
}

// Doesn't call `onChange_`, so the body can set the selection on each rebuild without starting
// another one.
void RoutingSegmented::setSelected(int index) {
    if (selected_ != index) {
        selected_ = index;
        thumb_->setTarget(index);
        update();
    }
}

// The second half takes the odd pixel: a width of 243 is split into 121 and 122, with no gap
// between them.
QRect RoutingSegmented::halfRect(int index) const {
    const int half = width() / 2;
    return index == 0 ? QRect(0, 0, half, height()) : QRect(half, 0, width() - half, height());
}

void RoutingSegmented::paintEvent(QPaintEvent *) {
    const AppleHigTheme hig = appTheme(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    fillRoundedRect(p, rect(), 8, hig.recessedFill);
    // The thumb's position is the animated index, so it slides between the halves.
    const QRectF thumb(thumb_->value() * width() / 2.0, 0, width() / 2.0, height());
    QPainterPath path;
    // Drawn half a pixel inwards, so the outline, one pixel wide and centred on the path, is not
    // cut off at the widget's edge.
    path.addRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    p.fillPath(path, whiteAt(0.12));
    p.strokePath(path, QPen(hig.hairline, 1));
    const QString labels[] = {outputTag, busTag};
    for (int i = 0; i < 2; ++i) {
        const bool on = i == selected_;
        p.setFont(zeltaFont(kLabelSize, on ? QFont::DemiBold : QFont::Normal));
        p.setPen(on ? hig.primaryLabel : hig.secondaryLabel);
        p.drawText(halfRect(i), Qt::AlignCenter, labels[i]);
    }
}

void RoutingSegmented::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(at)) {
        // The point is known to lie inside the widget, so whatever is not in the first half is in
        // the second.
        onChange_(halfRect(0).contains(at) ? 0 : 1);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void RoutingSegmented::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    update();
}

// ---- RoutingMenuBody -----------------------------------------------------------------------------

RoutingMenuBody::RoutingMenuBody(OutputMenuKind kind, std::shared_ptr<RouteOutputNotifier> routes,
                                 std::function<void(const RouteOutput &)> onSelect,
                                 std::function<void()> closeMenu, QWidget *parent)
    : QWidget(parent), kind_(kind), routes_(std::move(routes)), onSelect_(std::move(onSelect)),
      closeMenu_(std::move(closeMenu)) {
    const BodyLook look = lookOf(kind_);
    setFixedWidth(look.width);
    // The body is the focus scope: a click on its tabs or rows takes the focus from the field, and
    // typed keys then come here.
    setFocusPolicy(Qt::ClickFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(0);

    search_ = new ZeltaMenuSearchField(look.hint, this);
    // The filter sees a key before the field does, so the arrows and Enter work on the list while
    // the caret stays in the field.
    search_->installEventFilter(this);
    connect(search_, &ZeltaMenuSearchField::changed, this, [this](const QString &text) { setQuery(text); });
    layout->addWidget(search_);
    layout->addSpacing(look.gapUnderSearch);

    if (kind_ == OutputMenuKind::routing) {
        // The gap under the tabs goes with them while a search hides them.
        tabsRow_ = new QWidget(this);
        auto *row = new QVBoxLayout(tabsRow_);
        row->setContentsMargins(0, 0, 0, kTabsGap);
        tabs_ = new RoutingSegmented(tab_, [this](int index) { setTab(index); }, tabsRow_);
        row->addWidget(tabs_);
        layout->addWidget(tabsRow_);
    }

    list_ = new RouteList([this](int index) { setHighlight(index); }, [this](int index) { choose(index); }, this);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the viewport, while its height stays the one fixed by
    // `setEntries()`.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(list_);
    list_->setAutoFillBackground(false);
    layout->addWidget(scroll_);

    empty_ = new QLabel(this);
    empty_->setObjectName(u"emptyText"_s);
    empty_->setTextFormat(Qt::PlainText);
    empty_->setFont(zeltaFont(kLabelSize));
    empty_->setContentsMargins(kSideInset, kSideInset, kSideInset, kSideInset);
    empty_->setWordWrap(true);
    QPalette dim = empty_->palette();
    dim.setColor(QPalette::WindowText, appTheme(this).secondaryLabel);
    empty_->setPalette(dim);
    layout->addWidget(empty_);

    // Subscribed only after all child widgets exist, since `rebuild()` uses every one of them.
    subscriptions_.listen(routes_, [this] { rebuild(); });
    rebuild();

    // After the first frame, so the field exists on screen when it takes the focus.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) {
            search_->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Trims as `routeSearchPattern()` does, so the tabs are hidden exactly when a pattern is in use.
bool RoutingMenuBody::searchActive() const { return !query_.trimmed().isEmpty(); }

// The order of the checks decides which reason wins. A failed read is named only while no search
// is active; during a search the text speaks of the search result instead. The export list has the
// same wording with and without a search.
QString RoutingMenuBody::emptyText() const {
    if (!entries_.empty()) {
        return {};
    }
    if (!readFailure_.isEmpty() && !searchActive()) {
        return u"The outputs could not be read: "_s + readFailure_;
    }
    if (kind_ == OutputMenuKind::exportOutputs) {
        return u"No outputs found"_s;
    }
    if (searchActive()) {
        return u"No matches"_s;
    }
    return tab_ == 0 ? u"No outputs found"_s : u"No buses found"_s;
}

// The reason is kept across rebuilds until the next call replaces it. While there are entries it
// has no visible effect.
void RoutingMenuBody::showReadFailure(const QString &reason) {
    readFailure_ = reason;
    rebuild();
}

// Every change of query, tab, store or failure text comes through here, so the widgets never have
// to be updated one by one.
void RoutingMenuBody::rebuild() {
    entries_ = shownRouteEntries(kind_, *routes_, query_, tab_);
    // A list that got shorter pulls the highlight back to its last row: row 7 becomes row 4 when
    // five entries are left. An empty list resets it to 0.
    highlight_ = entries_.empty() ? 0 : std::min(highlight_, int(entries_.size()) - 1);
    const bool searching = searchActive();
    if (tabs_) {
        tabs_->setSelected(tab_);
        tabsRow_->setVisible(!searching);
    }
    // Tags tell outputs from buses only where the two stand together.
    list_->setEntries(entries_, kind_ == OutputMenuKind::routing && searching);
    list_->setHighlight(highlight_);
    const int listHeight = int(entries_.size()) * RouteList::kRowHeight;
    // The area is as high as its rows up to the limit: 3 rows take 102 pixels, while 20 rows would
    // need 680 and scroll within the limit.
    scroll_->setFixedHeight(std::min(listHeight, lookOf(kind_).listMaxHeight));
    scroll_->setVisible(!entries_.empty());
    empty_->setText(emptyText());
    empty_->setVisible(entries_.empty());
    // The menu takes its new height now rather than a frame later, so it never shows a stale gap.
    layout()->activate();
    // When the body is itself the window, its own layout has just been activated above.
    if (QWidget *menu = window(); menu != this && menu->layout()) {
        menu->layout()->activate();
    }
}

void RoutingMenuBody::setQuery(const QString &query) {
    query_ = query;
    // Back to the first row, so Enter picks the top match of the new query.
    highlight_ = 0;
    rebuild();
}

// Also runs when the selected tab is tapped again, which moves the highlight back to the first
// row.
void RoutingMenuBody::setTab(int index) {
    tab_ = index;
    highlight_ = 0;
    rebuild();
}

// Shared by the pointer and the arrow keys. An index past either end stays on the outermost row,
// so the arrows don't wrap around. Scrolling is left to the caller, as a hovered row is in view
// already.
void RoutingMenuBody::setHighlight(int index) {
    highlight_ = clamped(index);
    list_->setHighlight(highlight_);
}

int RoutingMenuBody::clamped(int index) const {
    // `std::clamp` needs a lower bound no greater than the upper one, and an empty list would give
    // -1 here. The 0 returned then is not a valid entry, so it must not be used as an index
    // unchecked.
    return std::clamp(index, 0, std::max(0, int(entries_.size()) - 1));
}

// Scrolls just far enough to show the whole row, and not at all if it is in view. At offset 0 with
// 240 visible pixels, row 7 covers 238 to 272, so the offset becomes 32.
void RoutingMenuBody::ensureVisible(int index) {
    QScrollBar *bar = scroll_->verticalScrollBar();
    if (!bar) {
        return;
    }
    const int top = index * RouteList::kRowHeight;
    const int bottom = top + RouteList::kRowHeight;
    const int offset = bar->value();
    const int visible = scroll_->viewport()->height();
    int target = offset;
    if (top < offset) {
        target = top;
    } else if (bottom > offset + visible) {
        target = bottom - visible;
    } else {
        return;
    }
    bar->setValue(std::clamp(target, 0, bar->maximum()));
}

// Reached by a click and by Enter. An index outside the entries does nothing and leaves the menu
// open.
void RoutingMenuBody::choose(int index) {
    if (index < 0 || index >= int(entries_.size())) {
        return;
    }
    // The caller's action may rebuild the widget that owns the menu, so everything it needs is
    // taken out of this body first.
    const RouteOutput chosen = entries_[size_t(index)].output;
    const auto onSelect = onSelect_;
    const auto closeMenu = closeMenu_;
    // Only the local copies are used from here on, since closing the menu may take this body with
    // it.
    closeMenu();
    onSelect(chosen);
}

bool RoutingMenuBody::handleKey(QKeyEvent *event) {
    // With no entries each key is passed on, so a focused field can still edit a query that found
    // nothing.
    if (event->type() != QEvent::KeyPress || entries_.empty()) {
        return false;
    }
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        // The highlight is clamped first, so the row scrolled to is the one that ended up
        // highlighted.
        setHighlight(highlight_ + (event->key() == Qt::Key_Down ? 1 : -1));
        ensureVisible(highlight_);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose(clamped(highlight_));
        return true;
    default:
        break;
    }
    // Ctrl, Cmd and Option (Meta, Control and Alt as Qt names them on the Mac) keep their shortcuts.
    const Qt::KeyboardModifiers held = event->modifiers();
    const QString typed = event->text();
    // A field that has the focus inserts the text itself, at its own caret. Texts that start with
    // a control character, such as Backspace (8), Tab (9) or Escape (27), are not typed input and
    // are passed on.
    if (search_->hasFocus() || typed.isEmpty() || typed.at(0).unicode() <= 31 ||
        (held & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) {
        return false;
    }
    search_->setText(search_->text() + typed);
    search_->end(false);
    // Filters by the whole text of the field at once. Should the field report the same change too,
    // a second `setQuery()` gives the same result.
    setQuery(search_->text());
    search_->setFocus(Qt::OtherFocusReason);
    // Taking the focus selects the field's text on some styles; put the caret back at the end.
    QTimer::singleShot(0, this, [this] {
        // The menu may have been closed before this turn came.
        if (isVisible()) {
            search_->deselect();
            search_->end(false);
        }
    });
    return true;
}

bool RoutingMenuBody::eventFilter(QObject *watched, QEvent *event) {
    if (watched == search_ && event->type() == QEvent::KeyPress) {
        // Returning true keeps the key from the field; on false the field handles it as usual.
        return handleKey(static_cast<QKeyEvent *>(event));
    }
    return QWidget::eventFilter(watched, event);
}

void RoutingMenuBody::keyPressEvent(QKeyEvent *event) {
    if (handleKey(event)) {
        event->accept();
        return;
    }
    // Keys the body has no use for get Qt's default handling, so a parent can still act on them.
    QWidget::keyPressEvent(event);
}

} // namespace kavrin
