#include "ui/platform/hotkey_names.h"

#include <QKeySequence>
#include <QStringList>

namespace kavrin {

using namespace Qt::StringLiterals;

QString hotkeyHelpText(int key, HotkeyModifiers modifiers) {
#ifdef Q_OS_MACOS
    // Qt's native text on the Mac is the glyphs; the help spells the keys out.
    QStringList keys;
    if (modifiers.testFlag(HotkeyModifier::control)) {
        keys << u"Ctrl"_s;
    }
    if (modifiers.testFlag(HotkeyModifier::meta)) {
        keys << u"Cmd"_s;
    }
    if (modifiers.testFlag(HotkeyModifier::alt)) {
        keys << u"Opt"_s;
    }
    if (modifiers.testFlag(HotkeyModifier::shift)) {
        keys << u"Shift"_s;
    }
    keys << QKeySequence(key).toString(QKeySequence::PortableText);
    return keys.join(u" + "_s);
#else
    Qt::KeyboardModifiers held;
    held.setFlag(Qt::MetaModifier, modifiers.testFlag(HotkeyModifier::meta));
    held.setFlag(Qt::ControlModifier, modifiers.testFlag(HotkeyModifier::control));
    held.setFlag(Qt::AltModifier, modifiers.testFlag(HotkeyModifier::alt));
    held.setFlag(Qt::ShiftModifier, modifiers.testFlag(HotkeyModifier::shift));
    // Letters and digits: no key name holds a "+" of its own.
    return QKeySequence(QKeyCombination(held, Qt::Key(key))).toString(QKeySequence::NativeText).split(u'+').join(u" + "_s);
#endif
}

} // namespace kavrin
