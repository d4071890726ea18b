#pragma once

#include "ui/controls/pressable.h"

#include <QStringList>

#include <vector>

namespace kavrin {

class AnimatedValue;

// A row of equal segments of which one is selected ("Tracks" / "All"). The toggle keeps its own
// selection from initialIndex on; a tap (or Space, Enter on the keyboard's segment) selects its
// segment and reports it, also when it already was the selected one.
class ElegantToggle : public SegmentedPressable {
    Q_OBJECT
public:
    static constexpr int kPadding = 3;
    static constexpr int kSegmentHeight = 26;
    static constexpr qreal kRadius = 10;
    static constexpr qreal kSegmentRadius = 6;
    static constexpr int kFillMs = 150;

    ElegantToggle(const QStringList &labels, int initialIndex, QWidget *parent = nullptr);

    int selectedIndex() const override { return selected_; }
    // In this widget's coordinates.
    QRectF segmentRect(int index) const override;
    void pressSegment(int index) override;
    void setAnimationsEnabled(bool enabled);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int selected_;
    std::vector<AnimatedValue *> fills_;
};

} // namespace kavrin
