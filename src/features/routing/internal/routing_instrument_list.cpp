/*
 * Builds the rows through which each track on the routing page gets its output, and applies what
 * the user does there. The list gives every row callbacks that carry only the row's index; they
 * change the list's current tracks and then ask the page to rebuild. The rebuild comes back
 * through setTracks, which refreshes the rows or makes them anew. Rows and list share the same
 * Instrument objects, so an edit needs no copying back: a row just reads its track again in
 * refresh.
 */
#include "features/routing/internal/routing_instrument_list.h"

#include "base/utils/sample_rate_text.h"
#include "engines/daw/import_groups.h"
#include "features/routing/routing_destination_picker.h"
#include "models/json_read.h"
#include "state/provider_container.h"
#include "state/providers.h"
#include "state/route_output_notifier.h"
#include "ui/theme/apple_hig_theme.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavrin {

using namespace Qt::StringLiterals;

QString audioMetaLine(const Instrument &track) {
    const AudioInfo &info = track.info;
    // Without a JSON object behind it there is nothing to tell, and the row keeps an empty second
    // line.
    if (!info.toJson().is_object()) {
        return {};
    }
    if (info.isSilence()) {
        return u"Empty audio file"_s;
    }
    QStringList parts;
    // A channel count that is missing or is not a number fails this test and goes on to the labels
    // below.
    if (const auto &channels = info.channels(); channels && channels->number() == 1.0) {
        parts << u"Mono"_s;
    } else if (const QString many = multichannelLabel(track); !many.isEmpty()) {
        parts << many;
    } else {
        // The value "none" stands for plain stereo here; any other value is shown as it is.
        const QString f2m = track.getF2m();
        parts << (f2m == u"none"_s ? u"Stereo"_s : f2m);
    }
    // A rate sent as text ("48000") is not a number and says nothing.
    if (const auto rate = info.sampleRate() ? info.sampleRate()->number() : std::nullopt) {
        parts << sampleRateText(*rate / 1000.0) + u" kHz"_s;
    }
    // The depth is put in as the text it came as, so "24" gives "24 bit"; a missing one leaves no
    // gap, since only the parts present are joined.
    if (const auto &bits = info.bitDepth()) {
        parts << *bits + u" bit"_s;
    }
    return parts.join(u"  \u00b7  "_s);
}

void clickRoutingRow(const InstrumentNotifier::Tracks &tracks, int index, Qt::KeyboardModifiers modifiers) {
    if (index < 0 || index >= int(tracks.size())) {
        return;
    }
    // Shift is tested before Control, so a click with both held extends the selection.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        const auto first = std::find_if(tracks.begin(), tracks.end(), [](const auto &track) { return track->isSelected(); });
        if (first == tracks.end()) {
            return;
        }
        // The anchor is the first selected row in list order, not the row clicked last. With rows
        // 2 and 6 selected, a Shift click on 4 selects 2 to 4 and leaves 6 selected, as this
        // branch clears nothing.
        const int anchor = int(first - tracks.begin());
        // The smaller of the two comes first, so a click above the anchor works as well: anchor 5
        // and index 3 select 3 to 5.
        for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i) {
            tracks[std::size_t(i)]->setIsSelected(true);
        }
        return;
    }
    // Qt names the Command key Control on the Mac.
    if (modifiers.testFlag(Qt::ControlModifier)) {
        tracks[std::size_t(index)]->setIsSelected(!tracks[std::size_t(index)]->isSelected());
        return;
    }
    // The other rows go first, then the clicked one is toggled. Clicking one of several selected
    // rows therefore leaves nothing selected.
    for (int i = 0; i < int(tracks.size()); ++i) {
        if (i != index) {
            tracks[std::size_t(i)]->setIsSelected(false);
        }
    }
    tracks[std::size_t(index)]->setIsSelected(!tracks[std::size_t(index)]->isSelected());
}

void chooseRoutingDestination(const InstrumentNotifier::Tracks &tracks, int index, const RouteOutput &choice) {
    if (index < 0 || index >= int(tracks.size())) {
        return;
    }
    // Only the row whose picker was used gets routeSet. With rows 1 and 3 selected and a choice
    // made on row 2, all three take the output but only row 2 is marked as set by hand.
    Instrument &chosen = *tracks[std::size_t(index)];
    chosen.outputRoute = choice;
    chosen.routeSet = true;
    for (const auto &track : tracks) {
        if (track->isSelected()) {
            track->outputRoute = choice;
        }
    }
    // Cleared only after the choice was handed out, because the selection decides which tracks
    // receive it.
    for (const auto &track : tracks) {
        track->setIsSelected(false);
    }
}

RouteClearButton::RouteClearButton(std::function<void()> onClear, QWidget *parent) : Pressable(parent) {
    setObjectName(u"routeClear"_s);
    setCursor(Qt::PointingHandCursor);
    setToolTip(u"Clear destination"_s);
    // 16 for the icon plus 8 makes a fixed square of 24.
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [onClear = std::move(onClear)] {
        // Calling an empty std::function throws, so a button made without a callback just does
        // nothing.
        if (onClear) {
            onClear();
        }
    });
}

// Draws nothing until hovered, yet the button keeps its fixed size in the layout, so the row does
// not shift as the icon appears.
void RouteClearButton::paintEvent(QPaintEvent *) {
    if (!isHovered()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = appTheme(this).errorRed;
    const qreal s = kIconSize;
    // Centres the icon: in a button 24 wide the box starts at (24 - 16) / 2 = 4. All strokes below
    // are fractions of s, so the drawing scales with kIconSize.
    const QRectF box(QPointF((width() - s) / 2.0, (height() - s) / 2.0), QSizeF(s, s));
    painter.setPen(QPen(red, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // Lid, handle, can and two ribs.
    painter.drawLine(QPointF(box.left() + s * 0.12, box.top() + s * 0.25), QPointF(box.right() - s * 0.12, box.top() + s * 0.25));
    painter.drawLine(QPointF(box.left() + s * 0.38, box.top() + s * 0.1), QPointF(box.right() - s * 0.38, box.top() + s * 0.1));
    QPainterPath can;
    // The sides lean inwards, from 0.22 of the size at the lid to 0.28 at the bottom. The path
    // stays open at the top, where the lid's line closes it.
    can.moveTo(box.left() + s * 0.22, box.top() + s * 0.25);
    can.lineTo(box.left() + s * 0.28, box.bottom() - s * 0.08);
    can.lineTo(box.right() - s * 0.28, box.bottom() - s * 0.08);
    can.lineTo(box.right() - s * 0.22, box.top() + s * 0.25);
    painter.drawPath(can);
    painter.drawLine(QPointF(box.center().x() - s * 0.1, box.top() + s * 0.42), QPointF(box.center().x() - s * 0.1, box.bottom() - s * 0.25));
    painter.drawLine(QPointF(box.center().x() + s * 0.1, box.top() + s * 0.42), QPointF(box.center().x() + s * 0.1, box.bottom() - s * 0.25));
}

namespace {

QLabel *elidedLabel(QWidget *parent, int size, QFont::Weight weight, const QColor &color) {
    auto *label = new QLabel(parent);
    // A track name that happens to contain markup is shown letter by letter.
    label->setTextFormat(Qt::PlainText);
    label->setFont(zeltaFont(size, weight));
    QPalette shades = label->palette();
    shades.setColor(QPalette::WindowText, color);
    label->setPalette(shades);
    label->setMinimumWidth(1);
    // With the width ignored, a long name cannot push the row wider; the label takes what the
    // layout gives and cuts its text to that.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

void setElided(QLabel *label, const QString &text) {
    // The whole text is kept beside the cut one, since a label that grows again could not win back
    // the lost letters from what it shows.
    label->setProperty("fullText", text);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(1, label->width())));
}

// Labels that cut their text with an ellipsis to the width they are given.
class ElidingLabels : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize) {
            if (auto *label = qobject_cast<QLabel *>(watched)) {
                // The label already has its new width when the resize event arrives, so the cut is
                // made to the right size.
                setElided(label, label->property("fullText").toString());
            }
        }
        // The event is only looked at; the label still handles its own resize.
        return false;
    }
};

} // namespace

// The needs are copied, but the provider container inside them is a reference and must outlive the
// row.
RoutingRow::RoutingRow(const RoutingNeeds &needs, std::shared_ptr<Instrument> track,
                       std::function<void(Qt::KeyboardModifiers)> onClick,
                       std::function<void(const RouteOutput &)> onSelect, std::function<void()> onClear,
                       QWidget *parent)
    : SelectableRow(parent), needs_(needs), track_(std::move(track)), onClick_(std::move(onClick)),
      onSelect_(std::move(onSelect)) {
    setObjectName(u"routingRow"_s);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(14, 8, 14, 8);
    line->setSpacing(14);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const AppleHigTheme colors = appTheme(this);
    name_ = elidedLabel(this, 14, QFont::DemiBold, colors.primaryLabel);
    name_->setObjectName(u"trackName"_s);
    meta_ = elidedLabel(this, 11, QFont::Normal, colors.secondaryLabel);
    meta_->setObjectName(u"audioMeta"_s);
    // A child of the row, so the filter lives as long as the labels it watches.
    auto *eliding = new ElidingLabels(this);
    name_->installEventFilter(eliding);
    meta_->installEventFilter(eliding);
    texts->addWidget(name_);
    texts->addWidget(meta_);
    line->addLayout(texts, 1);
    destination_ = new QHBoxLayout;
    destination_->setSpacing(8);
    clear_ = new RouteClearButton(std::move(onClear), this);
    // The clear button and the stretch go in first; placePicker then inserts each picker at
    // position 0, to their left.
    destination_->addWidget(clear_);
    destination_->addStretch();
    line->addLayout(destination_, 1);
    // There is no picker yet, so this first call also makes one.
    refresh();
}

void RoutingRow::refresh() {
    setElided(name_, track_->name);
    setElided(meta_, audioMetaLine(*track_));
    describe(track_->name, audioMetaLine(*track_), track_->isSelected());
    // A track without a route gives an empty label.
    const QString label = track_->outputRoute ? track_->outputRoute->getDisplayName() : QString();
    // The labels are compared, not the routes: a new route with the same display name keeps the
    // picker there is.
    if (picker_.isNull() || label != pickerLabel_) {
        pickerLabel_ = label;
        placePicker();
    }
    update();
}

void RoutingRow::placePicker() {
    if (!picker_.isNull()) {
        // The old picker may be the one whose choice brought us here: it leaves through the loop.
        picker_->hide();
        destination_->removeWidget(picker_);
        picker_->deleteLater();
    }
    // The picker takes its callback by value, so the row keeps its own for the next picker.
    const std::function<void(const RouteOutput &)> onSelect = onSelect_;
    // The picker is the row's child: it starts the read only while the row is there.
    picker_ = routingDestinationPicker(
        this, needs_.providers, [this]() -> QCoro::Task<> { co_await openPicker(); }, onSelect, pickerLabel_);
    picker_->setObjectName(u"destinationPicker"_s);
    // One width for all labels keeps the clear buttons of the rows in line.
    picker_->setFixedWidth(kPickerWidth);
    destination_->insertWidget(0, picker_);
}

QCoro::Task<> RoutingRow::openPicker() {
    // Routing is always on here, so the outputs come from the read made before the page opened.
    const auto routes = needs_.providers.read(routeOutputProvider);
    // The outputs are fetched only when routing is inactive and the store holds none; otherwise
    // the menu opens on what the store has.
    if (!routes->isRoutingActive && routes->routeOutputs.empty()) {
        co_await needs_.getOutputs(this);
    }
}

void RoutingRow::mousePressEvent(QMouseEvent *event) {
    // Taken here, so the release that makes the click comes back to the row.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void RoutingRow::mouseReleaseEvent(QMouseEvent *event) {
    // After a press the row receives the release wherever the pointer is, so one outside the row
    // is dropped and the user can back out of a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) {
        onClick_(event->modifiers());
    }
}

void RoutingRow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = QColor::fromRgba(track_->color);
    QColor fill = color;
    fill.setAlphaF(0.18f);
    const bool selected = track_->isSelected();
    QColor border = color;
    if (!selected) {
        border.setAlphaF(0.35f);
    }
    const qreal width = selected ? 2 : 1;
    painter.setPen(QPen(border, width));
    painter.setBrush(fill);
    // The box is drawn in by half the pen's width, 1 for a selected row and 0.5 otherwise, so the
    // border is not cut off at the widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), kRadius, kRadius);
    if (focusRingShown()) {
        paintFocusRing(painter, this, QRectF(rect()), kRadius);
    }
}

void RoutingRow::tap(Qt::KeyboardModifiers modifiers) {
    if (onClick_) {
        onClick_(modifiers);
    }
}

RoutingInstrumentList::RoutingInstrumentList(const RoutingNeeds &needs, std::function<void()> rebuildPage,
                                             QWidget *parent)
    : QWidget(parent), needs_(needs), rebuildPage_(std::move(rebuildPage)) {
    setObjectName(u"RoutingInstrumentList"_s);
    rowsLayout_ = new QVBoxLayout(this);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(8);
    // The stretch stays last and holds the rows at the top; setTracks inserts them before it.
    rowsLayout_->addStretch();
}

QList<RoutingRow *> RoutingInstrumentList::rows() const {
    QList<RoutingRow *> shown;
    for (const auto &row : rows_) {
        // The pointers turn null when a row is deleted elsewhere, so the result can be shorter
        // than rows_.
        if (!row.isNull()) {
            shown << row.data();
        }
    }
    return shown;
}

void RoutingInstrumentList::setTracks(const InstrumentNotifier::Tracks &tracks) {
    // Stored before the comparison, so the callbacks of rows that are kept work on the new list
    // too.
    tracks_ = tracks;
    bool same = rows_.size() == qsizetype(tracks.size());
    for (qsizetype i = 0; same && i < rows_.size(); ++i) {
        // Tracks are compared by identity and place, and it is all or nothing: A, B, C becoming A,
        // C, B makes every row anew, while an unchanged order refreshes them all.
        same = !rows_[i].isNull() && rows_[i]->track() == tracks[std::size_t(i)];
    }
    if (same) {
        for (const auto &row : rows_) {
            row->refresh();
        }
        return;
    }
    for (const auto &row : rows_) {
        if (!row.isNull()) {
            // Hidden at once so old and new rows do not show together, and deleted through the
            // event loop because a row may still be handling an event.
            row->hide();
            rowsLayout_->removeWidget(row);
            row->deleteLater();
        }
    }
    rows_.clear();
    const QPointer<RoutingInstrumentList> self(this);
    // The rows hand their index to the list, which reads the tracks as they are then.
    const auto withRows = [self](auto act) {
        // Runs the change and then asks for the rebuild, both only while the list exists. The list
        // is checked once, before the change, so a change must not destroy it.
        return [self, act](auto &&...args) {
            if (self) {
                act(*self, args...);
                if (self->rebuildPage_) {
                    self->rebuildPage_();
                }
            }
        };
    };
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // The index stays right for the life of the row, since any change of order or count makes
        // new rows.
        const int index = int(i);
        auto *row = new RoutingRow(
            needs_, tracks[i],
            withRows([index](RoutingInstrumentList &list, Qt::KeyboardModifiers modifiers) {
                clickRoutingRow(list.tracks_, index, modifiers);
            }),
            withRows([index](RoutingInstrumentList &list, const RouteOutput &choice) {
                chooseRoutingDestination(list.tracks_, index, choice);
            }),
            withRows([index](RoutingInstrumentList &list) {
                // Clearing touches this row alone, whatever is selected, and takes the hand mark
                // away together with the route.
                Instrument &track = *list.tracks_[std::size_t(index)];
                track.outputRoute.reset();
                track.routeSet = false;
            }),
            this);
        rowsLayout_->insertWidget(int(i), row);
        rows_ << row;
    }
}

} // namespace kavrin
