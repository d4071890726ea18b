#pragma once

#include <QWidget>

#include <functional>

namespace kavrin {

// The app's check box. It shows `value` and reports the wanted flag through onChanged; the owner
// sets the new value. Without an onChanged the box is disabled and cannot be toggled.
class ZeltaCheckbox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 32;
    static constexpr int kBoxSize = 18;
    static constexpr qreal kRadius = 4;
    static constexpr qreal kOutlineWidth = 1.5;

    explicit ZeltaCheckbox(bool value, std::function<void(bool)> onChanged = {},
                           QWidget *parent = nullptr);

    void setValue(bool value);
    void setOnChanged(std::function<void(bool)> onChanged);
    bool value() const { return value_; }
    bool isInteractive() const { return bool(onChanged_); }
    QRect boxRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void toggle();

    bool value_;
    std::function<void(bool)> onChanged_;
    bool hovered_ = false;
    bool pressed_ = false;
};

} // namespace kavrin
