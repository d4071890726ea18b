/*
 * Watches the key events of the whole application and turns matching presses and releases into
 * shortcut actions. Registrations live in one map under a number packed from key and modifiers, so
 * a lookup is one find and a repeated combination overwrites the entry. A matching press stores
 * its identifier in armed_ and runs onPress; the next release takes that identifier out and runs
 * onRelease. The filter lets every event through to its receiver.
 */
#include "ui/platform/hot_keys.h"

#include <QApplication>
#include <QKeyEvent>

namespace kavrin {

namespace {

Qt::KeyboardModifiers significant(Qt::KeyboardModifiers modifiers) {
    // Other flags, such as the keypad one, are dropped, so 5 on the keypad and 5 in the digit row
    // give the same combination.
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// A bare modifier key arrives with its own modifier already set on its press.
Qt::KeyboardModifiers withoutOwnModifier(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Shift:
        return modifiers & ~Qt::ShiftModifier;
    case Qt::Key_Control:
        return modifiers & ~Qt::ControlModifier;
    case Qt::Key_Alt:
        return modifiers & ~Qt::AltModifier;
    case Qt::Key_Meta:
        return modifiers & ~Qt::MetaModifier;
    default:
        return modifiers;
    }
}

} // namespace

HotKeys::HotKeys(QObject *parent) : QObject(parent) {
    qApp->installEventFilter(this);
}

HotKeys::~HotKeys() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

quint64 HotKeys::combination(int key, Qt::KeyboardModifiers modifiers) {
    // Modifiers fill the high 32 bits and the key the low 32, so different pairs can't collide:
    // Ctrl+K is 0x04000000 and 0x4b, giving 0x040000000000004b.
    return (quint64(quint32(significant(modifiers).toInt())) << 32) | quint32(key);
}

void HotKeys::registerHotKey(HotKey hotKey) {
    const quint64 slot = combination(hotKey.key, hotKey.modifiers);
    // Must be read before the move. A QPointer turns null when its widget dies, so only this flag
    // tells a lost owner from none given.
    const bool owned = !hotKey.owner.isNull();
    byCombination_.insert_or_assign(slot, Registration{std::move(hotKey), owned});
}

bool HotKeys::mayAct(const Registration &registration) {
    if (!registration.owned) {
        return true;
    }
    const QWidget *owner = registration.hotKey.owner.data();
    return owner != nullptr && owner->isVisible() && owner->window() == QApplication::activeWindow();
}

void HotKeys::unregisterHotKey(const QString &identifier) {
    std::erase_if(byCombination_, [&](const auto &entry) { return entry.second.hotKey.identifier == identifier; });
    // Unregistering between press and release cancels the pending onRelease.
    if (armed_ == identifier) {
        armed_.clear();
    }
}

bool HotKeys::eventFilter(QObject *watched, QEvent *event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) {
        return QObject::eventFilter(watched, event);
    }
    if (QApplication::activeWindow() == nullptr) {
        armed_.clear();
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::KeyPress) {
        if (key->isAutoRepeat()) {
            return false;
        }
        const auto found =
            byCombination_.find(combination(key->key(), withoutOwnModifier(key->key(), key->modifiers())));
        if (found == byCombination_.end() || !mayAct(found->second)) {
            return false;
        }
        const HotKey &hotKey = found->second.hotKey;
        // One key event reaches the filter once for the window and once per widget it travels
        // through; a release always comes between two real presses.
        if (armed_ == hotKey.identifier) {
            return false;
        }
        armed_ = hotKey.identifier;
        // Copied: the action may register or unregister shortcuts.
        if (const auto onPress = hotKey.onPress) {
            onPress();
        }
        return false;
    }
    if (key->isAutoRepeat() || armed_.isEmpty()) {
        return false;
    }
    // Disarmed before the action runs, so the same release delivered to further widgets finds
    // nothing armed and onRelease runs once.
    const QString identifier = std::exchange(armed_, QString());
    for (const auto &[slot, registration] : byCombination_) {
        if (registration.hotKey.identifier == identifier) {
            if (const auto onRelease = registration.hotKey.onRelease) {
                onRelease();
            }
            // Leaves the loop right after the action, which may have changed the map and made its
            // iterators invalid.
            break;
        }
    }
    return false;
}

} // namespace kavrin
