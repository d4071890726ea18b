#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QVariantAnimation>

#include <functional>

namespace kavrin {

// One number that eases towards its target and asks its owner to repaint on every step. With
// animation off (tests, reduced motion) it jumps to the target at once.
class AnimatedValue : public QObject {
    Q_OBJECT
public:
    AnimatedValue(qreal initial, int durationMs, QEasingCurve curve, std::function<void()> onStep,
                  QObject *parent);

    qreal value() const { return value_; }
    qreal target() const { return target_; }
    void setTarget(qreal target);
    void setAnimated(bool animated);

private:
    QVariantAnimation animation_;
    std::function<void()> onStep_;
    qreal value_;
    qreal target_;
    bool animated_ = true;
};

} // namespace kavrin
