#pragma once

#include "features/settings/settings_needs.h"
#include <QCoroTask>

#include <functional>

class QWidget;

namespace kavrin {

class TaskScope;

class InstrumentClassNotifier;
class InstrumentNotifier;
class SettingsCard;

// The "Module" tab of the settings page: the cards "General", "Pro Tools Integration" and "Logic
// Pro Integration" over a footer with "Restore to default", Cancel and Confirm. Every picker stores
// its value and then calls `rebuild` (the page's).
// The restore it asks for is `owner`'s work: it ends with the tab that rebuilds this container.
QWidget *globalsContainer(std::function<void()> rebuild, QWidget *anchor, const SettingsNeeds &needs,
                         const TaskScope &owner);

SettingsCard *settingsGeneralSection(std::function<void()> rebuild, const SettingsNeeds &needs);
SettingsCard *settingsProToolsSection(std::function<void()> rebuild, const SettingsNeeds &needs);
SettingsCard *settingsLogicSection(std::function<void()> rebuild, const SettingsNeeds &needs);

// Puts the defaults back, in this order, each through its setter: naming style, both Pro Tools
// options, track renaming, the Pro Tools strip silence (-96 dB, 4000, 336, 336), the Logic Pro
// strip silence, the template classes, track height 3, stereo-to-mono on, preset "Default" and
// both colour styles. The Logic Pro import options, the stereo-to-mono list and the tracks stay.
// Nothing is written to the preferences.
void restoreSettingsToDefault(InstrumentNotifier &settings, InstrumentClassNotifier &classes);

// "Restore to default": asks with the "Restore Settings" dialog; on "Restore" restores and calls
// `rebuild`. Completes once the dialog has closed.
QCoro::Task<> askToRestoreSettings(QWidget *anchor, SettingsNeeds needs, std::function<void()> rebuild,
                                   const TaskScope &owner);

} // namespace kavrin
