#include "platform/global_hotkeys.h"

#include "base/utils/log.h"

#if defined(KAVRIN_HAVE_X11)
#include "platform/x11_global_hotkeys.h"
#endif

namespace kavrin {

using namespace Qt::StringLiterals;

QString hotkeyText(int key, HotkeyModifiers modifiers) {
    QString text;
    if (modifiers.testFlag(HotkeyModifier::meta)) {
        text += u"Cmd+"_s;
    }
    if (modifiers.testFlag(HotkeyModifier::control)) {
        text += u"Ctrl+"_s;
    }
    if (modifiers.testFlag(HotkeyModifier::alt)) {
        text += u"Alt+"_s;
    }
    if (modifiers.testFlag(HotkeyModifier::shift)) {
        text += u"Shift+"_s;
    }
    // Letters and digits are their own Qt::Key codes.
    return text + (key > 0x20 && key < 0x7f ? QString(QChar(key)) : QString::number(key));
}

void UnavailableGlobalHotkeys::registerHotkey(GlobalHotkey hotkey) {
    logInfo(u"System-wide hot keys are not available on this platform ("_s + hotkeyText(hotkey.key, hotkey.modifiers) +
            u" not registered)"_s);
}

void UnavailableGlobalHotkeys::unregisterHotkey(const QString &) {}

void UnavailableGlobalHotkeys::unregisterAllHotKeys() {}

std::unique_ptr<GlobalHotkeys> makePlatformGlobalHotkeys(const QString &windowSystem) {
#if defined(KAVRIN_HAVE_X11)
    if (windowSystem == u"xcb"_s) {
        if (auto x11 = X11GlobalHotkeys::open(qEnvironmentVariable("DISPLAY"))) {
            return x11;
        }
    }
#else
    Q_UNUSED(windowSystem);
#endif
    // The Carbon registry needs the macOS build, and Wayland hands keys out only through a portal:
    // elsewhere the logged stand-in.
    return std::make_unique<UnavailableGlobalHotkeys>();
}

} // namespace kavrin
