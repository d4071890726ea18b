#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QStringList>

class QPainter;

namespace kavrin {

// The base of the app's own clickable controls. Qt knows it as a button, so Tab reaches it, Space
// presses it and assistive technology hears its name (the accessible name) and role; Enter and
// Return press it too. A tap counts when press and release both land where hitButton says.
// Subclasses paint it all themselves, including the ring of focusRingShown().
class Pressable : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kFocusRingWidth = 2;

    explicit Pressable(QWidget *parent = nullptr);

    bool isHovered() const { return hovered_; }
    // The keyboard brought the focus here. Focus the window hands out when it opens stays
    // unmarked, so a page does not open with a ring on its first control.
    bool focusRingShown() const { return keyboardFocus_ && hasFocus(); }

    // The ring around `box` (widget coordinates), drawn inside it in the label colour, which stands
    // out on the accent fills as well as on the dark ones.
    static void paintFocusRing(QPainter &painter, const QWidget *context, const QRectF &box, qreal radius);

protected:
    // Makes the checked state its owner's: it changes only through setOwnerChecked. A tap asks
    // through nextCheckState, and a flip from elsewhere (an assistive technology's toggle action)
    // is undone and taken as a tap.
    void keepCheckedForOwner();
    void setOwnerChecked(bool checked);

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool hovered_ = false;
    bool keyboardFocus_ = false;
    bool ownerSetting_ = false;
};

// A pressable row of segments of which one is selected. A tap presses its segment; the arrow keys
// move the keyboard's segment (Up and Down too when the segments wrap into lines), and Space or
// Enter press that one. Assistive technology sees a tab list with one tab per segment, unless the
// subclass names other roles.
class SegmentedPressable : public Pressable {
    Q_OBJECT
public:
    SegmentedPressable(const QStringList &labels, QWidget *parent);

    QStringList labels() const { return labels_; }
    virtual int selectedIndex() const = 0;
    // In this widget's coordinates.
    virtual QRectF segmentRect(int index) const = 0;
    // The segment the keyboard is on.
    int keyboardIndex() const { return keyboardIndex_; }
    // What a tap on the segment does (also from assistive technology).
    virtual void pressSegment(int index) = 0;
    // Segments per line, for Up and Down; 0 when they all sit on one line.
    virtual int segmentsPerLine() const { return 0; }
    virtual QAccessible::Role listRole() const { return QAccessible::PageTabList; }
    virtual QAccessible::Role segmentRole() const { return QAccessible::PageTab; }

protected:
    int segmentAt(QPointF pos) const;
    bool hitButton(const QPoint &pos) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void moveKeyboardIndex(int index);

    QStringList labels_;
    int keyboardIndex_ = 0;
    // The segment a mouse press landed on, until its click.
    int pressedSegment_ = -1;
};

} // namespace kavrin
