/*
 * Lays out a switch with a label and, when a settings handler is given, a gear button at the far
 * end. The on/off state lives in the switch alone, and value() and setValue() go straight to it.
 * Both handlers are kept in the lambdas connected to the controls and are copied before each call.
 */
#include "features/kit/settings_toggle.h"

#include "ui/controls/pressable.h"
#include "ui/controls/zelta_switch.h"
#include "ui/theme/line_icons.h"
#include "ui/theme/zelta_font.h"
#include "ui/theme/zelta_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace kavrin {

namespace {

// The compact gear: only the icon, a faint disc under the pointer.
class GearButton : public Pressable {
public:
    explicit GearButton(QWidget *parent) : Pressable(parent) {
        // Fixed and square, which lets the paint use the width for both directions.
        setFixedSize(SettingsToggle::kGearButtonSize, SettingsToggle::kGearButtonSize);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppleHigTheme hig = appTheme(this);
        // isDown() counts as well, so a press from the keyboard shows the disc without the pointer
        // being there.
        if (isHovered() || isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(hig.controlFill);
            p.drawEllipse(QRectF(rect()));
        }
        // Half of what the icon leaves free, on each side: a button of 28 with an icon of 16 would
        // give an inset of 6.
        const qreal inset = (width() - SettingsToggle::kGearIconSize) / 2.0;
        paintLineIcon(p, LineIcon::gear,
                          QRectF(inset, inset, SettingsToggle::kGearIconSize, SettingsToggle::kGearIconSize),
                          hig.secondaryLabel);
        if (focusRingShown()) {
            paintFocusRing(p, this, QRectF(rect()), width() / 2.0);
        }
    }
};

} // namespace

SettingsToggle::SettingsToggle(const QString &label, bool value, std::function<void(bool)> onChanged,
                               std::function<void()> onSettings, int width, QWidget *parent)
    : QWidget(parent) {
    setObjectName(u"settingsToggle"_s);
    setFixedWidth(width);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    switch_ = new ZeltaSwitch(ZeltaSwitch::regular(this), this);
    switch_->setObjectName(u"settingsToggleSwitch"_s);
    switch_->setAccessibleName(label);
    // Set before the signal is connected, so the starting value cannot reach the handler as a
    // change.
    switch_->setOn(value);
    connect(switch_, &ZeltaSwitch::toggled, this, [onChanged = std::move(onChanged)](bool on) {
        // An empty handler is allowed; the switch then turns without telling anyone.
        if (onChanged) {
            // A copy: the handler may rebuild the page and delete this control.
            const auto handler = onChanged;
            handler(on);
        }
    });
    row->addWidget(switch_);

    label_ = new QLabel(label, this);
    label_->setObjectName(u"settingsToggleLabel"_s);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(zeltaFont(12));
    label_->setStyleSheet(u"color: %1;"_s.arg(cssColor(appTheme(this).primaryLabel)));
    row->addWidget(label_);
    // The stretch takes the spare width, which pushes a gear added after it to the right edge.
    row->addStretch();

    // The handler is known to be set inside this branch, so the lambda below calls it without a
    // check.
    if (onSettings) {
        gear_ = new GearButton(this);
        gear_->setObjectName(u"settingsToggleGear"_s);
        gear_->setAccessibleName(label + u" settings"_s);
        connect(gear_, &QAbstractButton::clicked, this, [onSettings = std::move(onSettings)] {
            // Copied for the same reason as the switch's handler: deleting this control destroys
            // the lambda and what it captured while the call is still running.
            const auto handler = onSettings;
            handler();
        });
        row->addWidget(gear_);
    }
}

QString SettingsToggle::label() const { return label_->text(); }

bool SettingsToggle::value() const { return switch_->isOn(); }

// A value the switch already has is not set again, so repeated updates with the same value leave
// it alone.
void SettingsToggle::setValue(bool value) {
    if (value != switch_->isOn()) {
        switch_->setOn(value);
    }
}

} // namespace kavrin
