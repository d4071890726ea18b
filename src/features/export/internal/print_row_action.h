#pragma once

#include "ui/theme/line_icons.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace kavrin {

// One icon action of a print row: the icon 16 px in its colour, in its hover colour while the
// pointer is over it, with a click cursor. No colour: the secondary label colour; no hover colour:
// the primary label colour. The icon can change after the action (the star).
class PrintRowAction : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kBoxSize = 28;

    PrintRowAction(LineIcon icon, const QString &tooltip, std::function<void()> onTap,
                   std::optional<QColor> color = {}, std::optional<QColor> hoverColor = {}, QWidget *parent = nullptr);

    void setLook(LineIcon icon, const QString &tooltip, std::optional<QColor> color);
    LineIcon icon() const { return icon_; }
    bool hovered() const { return hovered_; }
    QColor iconColor() const;
    QSize sizeHint() const override { return {kBoxSize, kBoxSize}; }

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
