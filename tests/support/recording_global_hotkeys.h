#pragma once

#include "platform/global_hotkeys.h"

#include <QStringList>

#include <vector>

namespace kavrin::test {

// A registry that keeps the live registrations and records every call ("register Cmd+Alt+C",
// "unregister Cmd+Alt+C", "unregister all"); press() acts as the system does on a key combination.
class RecordingGlobalHotkeys final : public GlobalHotkeys {
public:
    void registerHotkey(GlobalHotkey hotkey) override {
        events << QStringLiteral("register ") + hotkeyText(hotkey.key, hotkey.modifiers);
        live.push_back(std::move(hotkey));
    }
    void unregisterHotkey(const QString &identifier) override {
        std::erase_if(live, [&](const GlobalHotkey &hotkey) {
            if (hotkey.identifier != identifier) {
                return false;
            }
            events << QStringLiteral("unregister ") + hotkeyText(hotkey.key, hotkey.modifiers);
            return true;
        });
    }
    void unregisterAllHotKeys() override {
        events << QStringLiteral("unregister all");
        live.clear();
    }

    // Runs the handler of every live registration of the combination; returns how many ran.
    int press(int key, HotkeyModifiers modifiers) {
        std::vector<std::function<void()>> handlers;
        for (const GlobalHotkey &hotkey : live) {
            if (hotkey.key == key && hotkey.modifiers == modifiers) {
                handlers.push_back(hotkey.onPress);
            }
        }
        for (const auto &handler : handlers) {
            handler();
        }
        return int(handlers.size());
    }

    std::vector<GlobalHotkey> live;
    QStringList events;
};

} // namespace kavrin::test
