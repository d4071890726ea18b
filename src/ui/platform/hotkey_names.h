#pragma once

#include "platform/global_hotkeys.h"

#include <QString>

namespace kavrin {

// A system-wide hot key as help texts name it, its keys joined by " + ": "Cmd + Opt + C" on macOS,
// the platform's own key names elsewhere ("Meta + Alt + C" under X11, where Cmd is the Meta key).
QString hotkeyHelpText(int key, HotkeyModifiers modifiers);

} // namespace kavrin
