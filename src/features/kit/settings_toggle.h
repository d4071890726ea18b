#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

namespace kavrin {

class ZeltaSwitch;

// A switch with its label at the left and, when `onSettings` is given, a gear button at the right
// edge. It keeps nothing: it shows `value`, and a flip asks `onChanged` for the other value.
class SettingsToggle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGearIconSize = 15;
    static constexpr int kGearButtonSize = 26;

    SettingsToggle(const QString &label, bool value, std::function<void(bool)> onChanged,
                   std::function<void()> onSettings = {}, int width = 210, QWidget *parent = nullptr);

    QString label() const;
    bool value() const;
    // Shows another value, telling no one.
    void setValue(bool value);
    ZeltaSwitch *toggleSwitch() const { return switch_; }
    // Null without `onSettings`.
    QAbstractButton *settingsButton() const { return gear_; }

private:
    ZeltaSwitch *switch_;
    QLabel *label_;
    QAbstractButton *gear_ = nullptr;
};

} // namespace kavrin
