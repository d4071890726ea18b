#pragma once

#include <QFlags>
#include <QString>

#include <functional>
#include <memory>

namespace kavrin {

// Modifiers of a system-wide hot key as the Mac names them: `meta` is Cmd, `control` is Ctrl.
enum class HotkeyModifier { meta = 1, alt = 2, control = 4, shift = 8 };
Q_DECLARE_FLAGS(HotkeyModifiers, HotkeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(HotkeyModifiers)

// One system-wide hot key: it acts whichever application is in front. `key` is a Qt::Key of a
// letter or digit.
struct GlobalHotkey {
    QString identifier;
    int key = 0;
    HotkeyModifiers modifiers;
    std::function<void()> onPress;
};

// The operating system's registry of system-wide hot keys. Handlers run on the UI thread.
class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;
    virtual void registerHotkey(GlobalHotkey hotkey) = 0;
    // Unknown identifiers are ignored.
    virtual void unregisterHotkey(const QString &identifier) = 0;
    // Also those a previous run left behind.
    virtual void unregisterAllHotKeys() = 0;
    // False where the platform has no registry: no key will act, and the app says so.
    virtual bool available() const { return true; }
};

// Where the platform has no registry: each registration is logged as not available, and no key acts.
class UnavailableGlobalHotkeys final : public GlobalHotkeys {
public:
    void registerHotkey(GlobalHotkey hotkey) override;
    void unregisterHotkey(const QString &identifier) override;
    void unregisterAllHotKeys() override;
    bool available() const override { return false; }
};

// "Cmd+Alt+C" and the like, for the log.
QString hotkeyText(int key, HotkeyModifiers modifiers);

// The platform's own registry for the app's run, whose windows are on `windowSystem` (Qt's
// platform name: "xcb" is X11, where the keys are grabbed on $DISPLAY).
std::unique_ptr<GlobalHotkeys> makePlatformGlobalHotkeys(const QString &windowSystem);

} // namespace kavrin
