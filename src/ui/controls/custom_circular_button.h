#pragma once

#include "ui/controls/pressable.h"

namespace kavrin {

// A numbered 25-point round button (the audio-format row of the print dialog). With showClose, a
// small close badge sits over its top-right edge while the pointer is over it; from the keyboard,
// Delete or Backspace does what a tap on the badge does. Assistive technology reads it as a check
// box named by its number, checked while selected.
class CustomCircularButton : public Pressable {
    Q_OBJECT
public:
    static constexpr int kDiameter = 25;
    static constexpr int kBadgeSize = 10;
    static constexpr int kBadgeOverhang = 2;
    static constexpr int kCloseIconSize = 14;
    // Room around the circle for its shadow and the overhanging badge, which are drawn outside
    // the circle's box without being clipped.
    static constexpr QMargins kBleed{8, 6, 6, 10};

    CustomCircularButton(int number, bool selected, bool showClose, QWidget *parent = nullptr);

    void setSelected(bool selected);

    int number() const { return number_; }
    bool isSelected() const { return isChecked(); }
    bool isHovered() const { return hovered_; }
    bool isCloseBadgeVisible() const { return hovered_ && showClose_; }

    // In this widget's coordinates.
    QRect circleBox() const;
    QRect closeBadgeBox() const;
    // What a tap on the badge hits: the close icon's square, which overflows the badge.
    QRect closeHitBox() const;

    QSize sizeHint() const override;

signals:
    void tapped();
    void closeTapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The owner selects; a tap only reports.
    void nextCheckState() override {}

private:
    enum class Target { none, circle, close };
    Target targetAt(QPointF pos) const;
    void setHovered(bool hovered);

    const int number_;
    const bool showClose_;
    bool hovered_ = false;
    Target pressed_ = Target::none;
};

} // namespace kavrin
