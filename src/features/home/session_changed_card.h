#pragma once

#include <QWidget>

#include <functional>

namespace kavrin {

// The card over the Import screen after the DAW's session changed: it offers to read the
// routing outputs again.
class SessionChangedCard : public QWidget {
public:
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 28;

    SessionChangedCard(std::function<void()> onDismiss, std::function<void()> onRefresh, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kavrin
