#pragma once

#include <QColor>
#include <QWidget>

namespace kavrin {

// An on/off switch: a rounded track with a round thumb. Clicking asks for the other value
// through `toggled`; the switch shows whatever its owner sets, so a store stays the one truth.
class ZeltaSwitch : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QSize size;
        QColor onTrack;
        QColor onThumb;
        QColor offTrack;
        QColor offThumb;
    };

    explicit ZeltaSwitch(const Look &look, QWidget *parent = nullptr);
    // 38 x 24, the on-track in the theme's primary colour.
    static Look regular(const QWidget *context);
    // 20 high: thumb white when on, off-thumb secondaryLabel, off-track controlFill.
    static Look compact(const QWidget *context);

    bool isOn() const { return on_; }
    void setOn(bool on);
    const Look &look() const { return look_; }
    QSize sizeHint() const override { return look_.size; }

signals:
    void toggled(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Look look_;
    bool on_ = false;
};

} // namespace kavrin
