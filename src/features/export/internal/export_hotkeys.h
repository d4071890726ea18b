#pragma once

#include "platform/global_hotkeys.h"

#include <Qt>

namespace kavrin {

// The Export screen's system-wide keys, as registered and as the help names them.
struct ExportHotkey {
    int key;
    HotkeyModifiers modifiers;
};
// One grouped print of the selected tracks.
inline const ExportHotkey kGroupedPrintKeys{Qt::Key_C, HotkeyModifier::meta | HotkeyModifier::alt};
// One grouped print of every track but the selected ones.
inline const ExportHotkey kGroupedOthersKeys{Qt::Key_C, HotkeyModifier::control | HotkeyModifier::alt};
// A print of the selected tracks as individual files.
inline const ExportHotkey kIndividualFilesKeys{Qt::Key_V, HotkeyModifier::meta | HotkeyModifier::alt};

} // namespace kavrin
