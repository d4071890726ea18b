/*
 * Turns Qt's abstract button into a base for self-painted controls, and into a segmented control
 * on top of it. Mouse clicks, Space, Enter and Return end in the button's clicked signal, which
 * the segmented control translates into a press of one segment: the one under the mouse press, or
 * else the keyboard's. Assistive technology gets a container interface that creates one child
 * interface per segment on demand and can press a segment directly. Hover and focus flags are kept
 * here and trigger repaints; painting is left to subclasses.
 */
#include "ui/controls/pressable.h"

#include "ui/theme/zelta_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace kavrin {

namespace {

bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

// Focus that leaves for a popup or another window and comes back is the same focus.
bool isPassingReason(Qt::FocusReason reason) {
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

// One segment as assistive technology sees it: a tab named by its label, checked while selected.
class SegmentAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    SegmentAccessible(SegmentedPressable *owner, int index) : owner_(owner), index_(index) {}

    // Turns false when the control is destroyed or the index lies past its labels.
    bool isValid() const override { return owner_ && index_ < owner_->labels().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return owner_ ? owner_->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(owner_.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name && owner_ ? owner_->labels().value(index_) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!owner_) {
            return {};
        }
        // Rounded outwards to whole pixels: a segment from x 10.5 to 20.5 is reported as 10 to 21.
        const QRect local = owner_->segmentRect(index_).toAlignedRect();
        return {owner_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return owner_ ? owner_->segmentRole() : QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!owner_) {
            state.invalid = true;
            return state;
        }
        state.focusable = true;
        state.selectable = true;
        state.checkable = true;
        state.checked = owner_->selectedIndex() == index_;
        state.selected = state.checked;
        // The widget holds the real focus; the segment counts as focused while the keyboard index
        // points at it.
        state.focused = owner_->hasFocus() && owner_->keyboardIndex() == index_;
        state.disabled = !owner_->isEnabled();
        state.invisible = !owner_->isVisible();
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Goes straight to the segment without a click, so neither the mouse's segment nor the
    // keyboard's changes the target. A disabled control ignores it.
    void doAction(const QString &name) override {
        if (owner_ && owner_->isEnabled() && name == pressAction()) {
            owner_->pressSegment(index_);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Becomes null with the control, which the checks in the methods above rely on.
    QPointer<SegmentedPressable> owner_;
    int index_;
};

class SegmentedAccessible : public QAccessibleWidget {
public:
    explicit SegmentedAccessible(SegmentedPressable *owner) : QAccessibleWidget(owner, owner->listRole()) {}
    ~SegmentedAccessible() override {
        // The segments were registered with Qt's accessibility cache, which holds them by id;
        // without this they would outlive their container.
        for (const QAccessible::Id id : std::as_const(segments_)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return int(owner()->labels().size()); }
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // One index keeps giving the same interface, which indexOfChild needs because it compares
        // pointers.
        if (const auto found = segments_.constFind(index); found != segments_.constEnd()) {
            return QAccessible::accessibleInterface(*found);
        }
        auto *segment = new SegmentAccessible(owner(), index);
        segments_.insert(index, QAccessible::registerAccessibleInterface(segment));
        return segment;
    }
    int indexOfChild(const QAccessibleInterface *segment) const override {
        for (int i = 0; i < childCount(); ++i) {
            if (child(i) == segment) {
                return i;
            }
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        // Assistive technology asks in screen coordinates, while segment rectangles are in the
        // widget's own.
        const QPointF local = owner()->mapFromGlobal(QPointF(x, y));
        for (int i = 0; i < childCount(); ++i) {
            if (owner()->segmentRect(i).contains(local)) {
                return child(i);
            }
        }
        return nullptr;
    }
    QAccessibleInterface *focusChild() const override {
        return owner()->hasFocus() ? child(owner()->keyboardIndex()) : nullptr;
    }

private:
    SegmentedPressable *owner() const { return static_cast<SegmentedPressable *>(widget()); }

    mutable QHash<int, QAccessible::Id> segments_;
};

// Null for other objects lets Qt go on to its other factories.
QAccessibleInterface *segmentedAccessible(const QString &, QObject *object) {
    if (auto *segmented = qobject_cast<SegmentedPressable *>(object)) {
        return new SegmentedAccessible(segmented);
    }
    return nullptr;
}

} // namespace

Pressable::Pressable(QWidget *parent) : QAbstractButton(parent) {
    // Clicks leave the focus where it was, as the platform's own buttons do.
    setFocusPolicy(Qt::TabFocus);
    // A plain widget's policy, not a push button's: each control sizes itself.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Suppose an outside toggle turns the state from off to on. The handler sets it back to off, with
// the nested signal ignored through ownerSetting_, and then clicks, so the subclass decides in
// nextCheckState. The subclass must override that method without flipping the state directly: the
// inherited version toggles, which would enter this handler again.
void Pressable::keepCheckedForOwner() {
    setCheckable(true);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (ownerSetting_) {
            return;
        }
        setOwnerChecked(!checked);
        click();
    });
}

void Pressable::setOwnerChecked(bool checked) {
    // The earlier value is put back rather than false, so a call nested inside another leaves the
    // outer one still marked as the owner's.
    const bool setting = std::exchange(ownerSetting_, true);
    setChecked(checked);
    ownerSetting_ = setting;
}

void Pressable::paintFocusRing(QPainter &painter, const QWidget *context, const QRectF &box, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path. With a width of 2 the path moves in by 1, and the stroke covers
    // the outermost 2 px inside the box instead of spilling over its edge.
    const qreal inset = kFocusRingWidth / 2;
    QPainterPath ring;
    ring.addRoundedRect(box.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.strokePath(ring, QPen(appTheme(context).primaryLabel, kFocusRingWidth));
    painter.restore();
}

void Pressable::enterEvent(QEnterEvent *event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Pressable::leaveEvent(QEvent *event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Pressable::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // A held key clicks once; its repeats are swallowed so that they reach neither the base
        // class nor a parent.
        if (!event->isAutoRepeat()) {
            click();
        }
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Pressable::focusInEvent(QFocusEvent *event) {
    // On a passing return the flag stays as it was, so a ring shown before a popup opened is there
    // again afterwards. Other reasons, such as a mouse click, set it anew.
    if (!isPassingReason(event->reason())) {
        keyboardFocus_ = isKeyboardReason(event->reason());
    }
    update();
    QAbstractButton::focusInEvent(event);
}

void Pressable::focusOutEvent(QFocusEvent *event) {
    if (!isPassingReason(event->reason())) {
        keyboardFocus_ = false;
    }
    update();
    QAbstractButton::focusOutEvent(event);
}

SegmentedPressable::SegmentedPressable(const QStringList &labels, QWidget *parent)
    : Pressable(parent), labels_(labels) {
    // A function's static is initialised once, so the factory is installed with the first
    // segmented control and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(segmentedAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Takes the mouse's segment and clears it in one step, before the press can run other
        // code. A value of -1 means the click came from a key or a call to click(), so the
        // keyboard's segment is pressed.
        const int index = std::exchange(pressedSegment_, -1);
        pressSegment(index >= 0 ? index : keyboardIndex_);
    });
}

int SegmentedPressable::segmentAt(QPointF pos) const {
    for (int i = 0; i < labels_.size(); ++i) {
        if (segmentRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

bool SegmentedPressable::hitButton(const QPoint &pos) const {
    // Once pressed, only the same segment takes the release.
    const int at = segmentAt(pos);
    return at >= 0 && (pressedSegment_ < 0 || at == pressedSegment_);
}

void SegmentedPressable::mousePressEvent(QMouseEvent *event) {
    pressedSegment_ = -1;
    if (event->button() == Qt::LeftButton) {
        // Set before the base class runs, because the base asks hitButton whether the press
        // counts.
        pressedSegment_ = segmentAt(event->position());
    }
    Pressable::mousePressEvent(event);
    // The base did not take the press, for example between two segments or with another button, so
    // no segment may stay remembered for a later keyboard click.
    if (!isDown()) {
        pressedSegment_ = -1;
    }
}

void SegmentedPressable::mouseReleaseEvent(QMouseEvent *event) {
    // The base emits clicked in here, and its handler still needs the remembered segment. Clearing
    // afterwards covers a release on another segment, which makes no click.
    Pressable::mouseReleaseEvent(event);
    if (!isDown()) {
        pressedSegment_ = -1;
    }
}

void SegmentedPressable::keyPressEvent(QKeyEvent *event) {
    // In a right-to-left layout the next segment lies to the left, so the two arrows swap their
    // steps.
    const bool reverse = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
    case Qt::Key_Left:
        moveKeyboardIndex(keyboardIndex_ + (reverse ? 1 : -1));
        return;
    case Qt::Key_Right:
        moveKeyboardIndex(keyboardIndex_ + (reverse ? -1 : 1));
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int line = segmentsPerLine();
        if (line <= 0) {
            Pressable::keyPressEvent(event);
            return;
        }
        const int to = keyboardIndex_ + (event->key() == Qt::Key_Up ? -line : line);
        // A move off the grid is dropped rather than clamped. With five segments, three to a line,
        // Down from 1 goes to 4, but Down from 2 would be 5 and stays.
        if (to >= 0 && to < labels_.size()) {
            moveKeyboardIndex(to);
        }
        return;
    }
    case Qt::Key_Home:
        moveKeyboardIndex(0);
        return;
    case Qt::Key_End:
        moveKeyboardIndex(int(labels_.size()) - 1);
        return;
    default:
        Pressable::keyPressEvent(event);
    }
}

void SegmentedPressable::focusInEvent(QFocusEvent *event) {
    // The keyboard starts on the selected segment.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        const int selected = selectedIndex();
        // With no valid selection, such as -1, it starts on the first segment.
        keyboardIndex_ = selected >= 0 && selected < labels_.size() ? selected : 0;
    }
    Pressable::focusInEvent(event);
}

void SegmentedPressable::moveKeyboardIndex(int index) {
    if (labels_.isEmpty()) {
        return;
    }
    // Left on the first segment asks for -1 and gets 0, so the index stops at the ends without
    // wrapping. The equality check below then saves a repaint and a repeated announcement.
    index = std::clamp(index, 0, int(labels_.size()) - 1);
    if (index == keyboardIndex_) {
        return;
    }
    keyboardIndex_ = index;
    update();
    if (QAccessible::isActive()) {
        if (QAccessibleInterface *self = QAccessible::queryAccessibleInterface(this)) {
            if (QAccessibleInterface *segment = self->child(index)) {
                // The widget's focus does not change when the index moves, so the new segment's
                // focus has to be announced here.
                QAccessibleEvent focus(segment, QAccessible::Focus);
                QAccessible::updateAccessibility(&focus);
            }
        }
    }
}

} // namespace kavrin
