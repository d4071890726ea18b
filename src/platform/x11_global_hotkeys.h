#pragma once

#include "platform/global_hotkeys.h"

#include <memory>
#include <vector>

class QSocketNotifier;

namespace kavrin {

// System-wide hot keys on an X11 display: each combination is grabbed on the root window over a
// connection of its own, whatever window has the focus. Cmd is the Super key; Caps Lock and Num
// Lock don't change a combination. A held combination acts once.
class X11GlobalHotkeys final : public GlobalHotkeys {
public:
    // Null when the display can't be opened.
    static std::unique_ptr<X11GlobalHotkeys> open(const QString &displayName);
    ~X11GlobalHotkeys() override;
    X11GlobalHotkeys(const X11GlobalHotkeys &) = delete;
    X11GlobalHotkeys &operator=(const X11GlobalHotkeys &) = delete;

    void registerHotkey(GlobalHotkey hotkey) override;
    void unregisterHotkey(const QString &identifier) override;
    void unregisterAllHotKeys() override;

    struct Connection;

private:
    explicit X11GlobalHotkeys(std::unique_ptr<Connection> connection);
    void readEvents();

    std::unique_ptr<Connection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace kavrin
