#pragma once

#include "ui/theme/line_icons.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace kavrin {

// The small icon button of the queue panels: a 16 px icon in a box of at least 32 × 32 that
// takes the hover colour while the pointer is over it.
class HoverIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kMinimumSize = 32;

    // No colour: the theme's secondary label colour; no hover colour: the colour all the time.
    HoverIconButton(LineIcon icon, std::function<void()> action, std::optional<QColor> color = {},
                    std::optional<QColor> hoverColor = {}, QWidget *parent = nullptr);

    bool hovered() const { return hovered_; }
    // The colour the icon is painted in now.
    QColor iconColor() const;
    QSize sizeHint() const override { return {kMinimumSize, kMinimumSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    LineIcon icon_;
    std::optional<QColor> color_;
    std::optional<QColor> hoverColor_;
    bool hovered_ = false;
};

} // namespace kavrin
