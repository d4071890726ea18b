#pragma once

#include <QWidget>

namespace kavrin {

// The app's single window: 771 x 823 points, which is also its minimum size.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 771;
    static constexpr int kHeight = 823;

    explicit AppWindow(QWidget *parent = nullptr);
};

} // namespace kavrin
