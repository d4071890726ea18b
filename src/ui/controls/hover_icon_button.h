#pragma once

#include "ui/theme/line_icons.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

namespace kavrin {

// An icon action: the 16 px line icon in its colour, in its hover colour while the pointer is over
// it, with a click cursor. No colour: the theme's secondary label colour. The icon, tooltip and
// colour can change after the action (a star).
class HoverIconButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kMinimumSize = 32;
    static constexpr int kRowActionSize = 28;

    // No hover colour: the colour all the time.
    HoverIconButton(LineIcon icon, std::function<void()> action, std::optional<QColor> color = {},
                    std::optional<QColor> hoverColor = {}, QWidget *parent = nullptr);

    // An action of a table row: a fixed 28 px box left out of the Tab order, lit in the theme's
    // primary label colour under the pointer when it has no hover colour.
    static HoverIconButton *rowAction(LineIcon icon, const QString &tooltip, std::function<void()> action,
                                      std::optional<QColor> color = {}, std::optional<QColor> hoverColor = {},
                                      QWidget *parent = nullptr);

    void setLook(LineIcon icon, const QString &tooltip, std::optional<QColor> color);
    LineIcon icon() const { return icon_; }
    bool hovered() const { return hovered_; }
    // The colour the icon is painted in now.
    QColor iconColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    LineIcon icon_;
    std::optional<QColor> color_;
    std::optional<QColor> hoverColor_;
    bool rowAction_ = false;
    bool hovered_ = false;
};

} // namespace kavrin
