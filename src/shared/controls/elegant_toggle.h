#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

namespace kavrin {

class AnimatedValue;

// A row of equal segments of which one is selected ("Tracks" / "All"). The toggle keeps its own
// selection from initialIndex on; a tap selects its segment and reports it, also when it already
// was the selected one.
class ElegantToggle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 3;
    static constexpr int kSegmentHeight = 26;
    static constexpr qreal kRadius = 10;
    static constexpr qreal kSegmentRadius = 6;
    static constexpr int kFillMs = 150;

    ElegantToggle(const QStringList &labels, int initialIndex, QWidget *parent = nullptr);

    int selectedIndex() const { return selected_; }
    QStringList labels() const { return labels_; }
    // In this widget's coordinates.
    QRectF segmentRect(int index) const;
    void setAnimationsEnabled(bool enabled);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int segmentAt(QPointF pos) const;

    QStringList labels_;
    int selected_;
    int pressed_ = -1;
    std::vector<AnimatedValue *> fills_;
};

} // namespace kavrin
