/*
 * Eases a number by letting a QVariantAnimation write each step into the value and call the owner
 * back. The target is kept apart from the value, so a new target in mid-run starts from the value
 * reached.
 */
#include "ui/controls/animated_value.h"

namespace kavrin {

AnimatedValue::AnimatedValue(qreal initial, int durationMs, QEasingCurve curve,
                             std::function<void()> onStep, QObject *parent)
    : QObject(parent), onStep_(std::move(onStep)), value_(initial), target_(initial) {
    animation_.setDuration(durationMs);
    animation_.setEasingCurve(curve);
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        value_ = v.toReal();
        onStep_();
    });
}

void AnimatedValue::setTarget(qreal target) {
    // qFuzzyCompare is relative and useless against 0, so both sides are shifted by 1.
    if (qFuzzyCompare(target + 1, target_ + 1)) {
        return;
    }
    target_ = target;
    animation_.stop();
    if (!animated_) {
        value_ = target;
        onStep_();
        return;
    }
    animation_.setStartValue(value_);
    animation_.setEndValue(target);
    animation_.start();
}

void AnimatedValue::setAnimated(bool animated) {
    animated_ = animated;
    if (!animated && animation_.state() == QAbstractAnimation::Running) {
        animation_.stop();
        value_ = target_;
        onStep_();
    }
}

} // namespace kavrin
