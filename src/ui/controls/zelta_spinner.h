#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace kavrin {

// A turning arc that says "working": `size` square, drawn with a `stroke` pen in the theme's
// primary colour unless given one. It turns only while shown.
class ZeltaSpinner : public QWidget {
    Q_OBJECT
public:
    ZeltaSpinner(int size, qreal stroke, QWidget *parent = nullptr, std::optional<QColor> color = std::nullopt);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    qreal stroke_;
    std::optional<QColor> color_;
    QTimer timer_;
    int angle_ = 0;
};

} // namespace kavrin
