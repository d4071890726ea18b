#pragma once

#include <QScrollBar>

namespace kavrin {

// The app's scroll bar as its own code draws it, in the look the theme gives scroll bars: a bare
// groove and a rounded handle 10 px across. The handle sits where the style places it, so
// dragging and paging work as with any scroll bar. The style's own scroll bars stroke and fill
// their full length on every paint, which the raster engine hands to its thread pool.
class ZeltaScrollBar : public QScrollBar {
    Q_OBJECT
public:
    static constexpr int kThickness = 10;
    static constexpr int kHandleMargin = 1;
    static constexpr qreal kHandleRadius = 4;

    explicit ZeltaScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    // Where the handle is drawn, in the bar's coordinates; empty when there is nothing to scroll.
    QRect handleRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kavrin
