#pragma once

#include "ui/controls/pressable.h"

#include <functional>

class QPainter;

namespace kavrin {

struct AppleHigTheme;

// The app's check box. It shows `value` and reports the wanted flag through onChanged; the owner
// sets the new value. Without an onChanged the box is disabled and cannot be toggled. It has no
// label of its own: its owner names it with setAccessibleName.
class ZeltaCheckbox : public Pressable {
    Q_OBJECT
public:
    static constexpr int kSize = 32;
    static constexpr int kBoxSize = 18;
    static constexpr qreal kRadius = 4;
    static constexpr qreal kOutlineWidth = 1.5;

    explicit ZeltaCheckbox(bool value, std::function<void(bool)> onChanged = {},
                           QWidget *parent = nullptr);

    void setValue(bool value) { setOwnerChecked(value); }
    void setOnChanged(std::function<void(bool)> onChanged);
    bool value() const { return isChecked(); }
    bool isInteractive() const { return bool(onChanged_); }
    QRect boxRect() const;

    QSize sizeHint() const override;

    // The box alone, ticked or not, as the check box draws it: for rows painted rather than made
    // of widgets.
    static void paintBox(QPainter &painter, const QRectF &box, bool checked, const AppleHigTheme &hig);

protected:
    void paintEvent(QPaintEvent *event) override;
    // A tap asks the owner instead of flipping the box.
    void nextCheckState() override;

private:
    std::function<void(bool)> onChanged_;
};

} // namespace kavrin
