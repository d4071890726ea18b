/*
 * Supplies the option lists for the naming and colour styles and builds the colour picker. The
 * running DAW is read once, while the picker is built, and that single value decides the options
 * listed, the value shown and the setter that a choice goes to. A DAW starting or quitting later
 * therefore shows up only when the picker is built again.
 */
#include "features/settings/internal/view/controls/style_pickers.h"

#include "features/settings/settings_needs.h"
#include "state/providers.h"

using namespace Qt::StringLiterals;

namespace kavrin {

std::vector<SettingsPickerItem<QString>> namingStyleItems() {
    return {{u"1"_s, u"Title Casing"_s}, {u"2"_s, u"UPPERCASE"_s}, {u"3"_s, u"Capitalize"_s}, {u"4"_s, u"lowercase"_s}};
}

std::vector<SettingsPickerItem<QString>> colorStyleItems(std::optional<RunningDaw> daw) {
    if (daw == RunningDaw::logic) {
        return {{u"Color palette"_s, u"Color palette"_s},
                {u"Default"_s, u"Default"_s},
                {u"Auto (96)"_s, u"Auto (96)"_s},
                {u"Auto (24)"_s, u"Auto (24)"_s}};
    }
    return {{u"Color palette"_s, u"Color palette"_s}, {u"Default"_s, u"Default"_s}, {u"None"_s, u"None"_s}};
}

SettingsPicker<QString> *colorStylePicker(const SettingsNeeds &needs, std::function<void()> rebuild, int width,
                                          QWidget *parent) {
    const std::optional<RunningDaw> daw = needs.providers.read(utilityStatesProvider)->daw;
    const bool logic = daw == RunningDaw::logic;
    const std::shared_ptr<InstrumentNotifier> settings = needs.providers.read(instrumentNotifierProvider);
    // Holds the notifier by shared pointer, so the setter's target lives as long as the callback.
    // The choice is stored before `rebuild` runs, because a rebuilt picker takes its shown value
    // from the notifier.
    auto onChanged = [settings, logic, rebuild = std::move(rebuild)](const QString &style) {
        if (logic) {
            settings->setColorCodeSettingLogic(style);
        } else {
            settings->setColorCodeSetting(style);
        }
        if (rebuild) {
            rebuild();
        }
    };
    auto *picker = new SettingsPicker<QString>(u"Color style"_s,
                                               logic ? settings->colorCodeSettingsLogic : settings->colorCodeSettings,
                                               colorStyleItems(daw), std::move(onChanged), width, nullptr, parent);
    picker->setObjectName(u"colorStylePicker"_s);
    return picker;
}

} // namespace kavrin
