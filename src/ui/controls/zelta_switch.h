#pragma once

#include "ui/controls/pressable.h"

#include <QColor>

namespace kavrin {

// An on/off switch: a rounded track with a round thumb. Clicking (or Space, Enter) asks for the
// other value through `toggled`; the switch shows whatever its owner sets, so a store stays the
// one truth. Assistive technology reads it as a check box, checked while on; its owner names it
// with setAccessibleName.
class ZeltaSwitch : public Pressable {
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

    bool isOn() const { return isChecked(); }
    void setOn(bool on) { setOwnerChecked(on); }
    const Look &look() const { return look_; }
    QSize sizeHint() const override { return look_.size; }

signals:
    // The value asked for. It hides QAbstractButton::toggled on purpose: that one follows setOn,
    // this one is the user's request, and the owner decides.
    void toggled(bool value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    Look look_;
};

} // namespace kavrin
