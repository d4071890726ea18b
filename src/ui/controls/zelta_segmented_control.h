#pragma once

#include "ui/controls/pressable.h"

#include <QStringList>

#include <vector>

namespace kavrin {

class AnimatedValue;

// A pill of equal segments with a sliding thumb behind the selected one. A tap reports the
// segment's index (so does Space or Enter on the keyboard's segment); the control does not move
// its own selection, its owner calls setSelectedIndex with the index it accepts.
class ZeltaSegmentedControl : public SegmentedPressable {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 240;
    static constexpr int kDefaultHeight = 34;
    static constexpr int kPadding = 3;
    static constexpr qreal kRadius = 17;
    static constexpr qreal kSegmentRadius = 14;
    static constexpr int kThumbMs = 220;
    static constexpr int kHoverMs = 150;
    static constexpr int kLabelMs = 180;

    ZeltaSegmentedControl(const QStringList &labels, int selectedIndex,
                          int width = kDefaultWidth, int height = kDefaultHeight,
                          QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const override { return selected_; }
    // The segment under the pointer, -1 for none.
    int hoverIndex() const { return hover_; }

    qreal segmentWidth() const;
    // The thumb's left edge within the inner area, where it is now (mid-slide included).
    qreal thumbLeft() const;
    // In this widget's coordinates.
    QRectF innerRect() const;
    QRectF segmentRect(int index) const override;
    QRectF thumbRect() const;
    void pressSegment(int index) override;

    void setAnimationsEnabled(bool enabled);

    QSize sizeHint() const override;

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHover(int index);
    void retarget();

    int selected_;
    QSize size_;
    int hover_ = -1;
    AnimatedValue *thumb_;
    std::vector<AnimatedValue *> hoverFills_;
    std::vector<AnimatedValue *> labelTones_;
};

} // namespace kavrin
