#pragma once

#include "ui/controls/pressable.h"

#include <QElapsedTimer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kavrin {

// The dashed box under the last row: a press opens the file picker, and files may be dropped
// anywhere on the screen.
class ImportMoreFooter : public Pressable {
    Q_OBJECT
public:
    static constexpr int kHeight = 100;
    static constexpr qreal kRadius = 10;
    static constexpr qreal kStroke = 2;
    // Dash and gap lengths in pixels; the pen counts them in its widths.
    static constexpr qreal kDash = 12;
    static constexpr qreal kGap = 8;

    explicit ImportMoreFooter(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Behind the rows: a tap that reaches it was taken by no row or button.
class ListBackground : public QWidget {
public:
    explicit ListBackground(std::function<void()> onTap);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> onTap_;
    bool pressed_ = false;
};

// Holds the rows where the list places them; their widths follow its own.
class RowsHost : public QWidget {
protected:
    void resizeEvent(QResizeEvent *event) override;
};

// A sliced pass makes and shows rows within `budget`, and at least one row; an unsliced one all.
class PassBudget {
public:
    PassBudget(bool sliced, std::chrono::milliseconds budget);
    bool hasTime();

private:
    bool sliced_;
    std::chrono::milliseconds budget_;
    QElapsedTimer spent_;
    int done_ = 0;
    // When more work was last asked for, and the longest piece of work between two asks, in ns.
    qint64 lastAsked_ = 0;
    qint64 longest_ = 0;
};

// "Imported" over the rows' left halves and "Processed" over their right halves, `below` over
// the first row.
QWidget *buildColumnHeaders(int below);
// The font of those headers.
QFont columnHeaderFont();

} // namespace kavrin
