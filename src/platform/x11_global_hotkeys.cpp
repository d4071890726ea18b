#include "platform/x11_global_hotkeys.h"

#include "base/utils/log.h"

#include <QSocketNotifier>

#include <algorithm>

// Last: Xlib's macros (None, Bool, Status, KeyPress) clash with Qt's names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kavrin {

using namespace Qt::StringLiterals;

namespace {

// Caps Lock and Num Lock (Mod2 on every common layout) are grabbed too, so they don't matter.
constexpr unsigned int kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned int x11Modifiers(HotkeyModifiers modifiers) {
    unsigned int mask = 0;
    if (modifiers.testFlag(HotkeyModifier::meta)) {
        mask |= Mod4Mask;
    }
    if (modifiers.testFlag(HotkeyModifier::alt)) {
        mask |= Mod1Mask;
    }
    if (modifiers.testFlag(HotkeyModifier::control)) {
        mask |= ControlMask;
    }
    if (modifiers.testFlag(HotkeyModifier::shift)) {
        mask |= ShiftMask;
    }
    return mask;
}

// Letters and digits: Qt's key code is the upper-case character, X's key symbol the lower-case one.
KeySym keySymbol(int key) {
    if (key >= 'A' && key <= 'Z') {
        return XK_a + KeySym(key - 'A');
    }
    if (key >= '0' && key <= '9') {
        return XK_0 + KeySym(key - '0');
    }
    return NoSymbol;
}

// The first error the server reports while a grab is made: another client holds the combination.
int grabError = 0;
int recordGrabError(Display *, XErrorEvent *event) {
    if (grabError == 0) {
        grabError = event->error_code;
    }
    return 0;
}

} // namespace

struct X11GlobalHotkeys::Connection {
    struct Grab {
        GlobalHotkey hotkey;
        unsigned int keycode = 0;
        unsigned int mask = 0;
    };

    Display *display = nullptr;
    std::vector<Grab> grabs;
    // The combination held down: the keyboard's repeat sends it again until it is let go.
    unsigned int heldKeycode = 0;

    ~Connection() { XCloseDisplay(display); }

    bool grabbed(unsigned int keycode, unsigned int mask) const {
        return std::any_of(grabs.begin(), grabs.end(),
                           [&](const Grab &grab) { return grab.keycode == keycode && grab.mask == mask; });
    }

    // Whether the server took the grab.
    bool grab(unsigned int keycode, unsigned int mask) {
        const Window root = DefaultRootWindow(display);
        XSync(display, False);
        grabError = 0;
        XErrorHandler previous = XSetErrorHandler(recordGrabError);
        for (const unsigned int lock : kLockVariants) {
            XGrabKey(display, int(keycode), mask | lock, root, False, GrabModeAsync, GrabModeAsync);
        }
        XSync(display, False);
        XSetErrorHandler(previous);
        if (grabError != 0) {
            ungrab(keycode, mask);
            return false;
        }
        return true;
    }

    void ungrab(unsigned int keycode, unsigned int mask) {
        for (const unsigned int lock : kLockVariants) {
            XUngrabKey(display, int(keycode), mask | lock, DefaultRootWindow(display));
        }
        XFlush(display);
    }
};

std::unique_ptr<X11GlobalHotkeys> X11GlobalHotkeys::open(const QString &displayName) {
    Display *display = XOpenDisplay(displayName.toLocal8Bit().constData());
    if (display == nullptr) {
        return nullptr;
    }
    auto connection = std::make_unique<Connection>();
    connection->display = display;
    // A held key then repeats its press without releases, which tells a repeat from a new press.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    return std::unique_ptr<X11GlobalHotkeys>(new X11GlobalHotkeys(std::move(connection)));
}

X11GlobalHotkeys::X11GlobalHotkeys(std::unique_ptr<Connection> connection)
    : connection_(std::move(connection)),
      notifier_(std::make_unique<QSocketNotifier>(ConnectionNumber(connection_->display), QSocketNotifier::Read)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
}

X11GlobalHotkeys::~X11GlobalHotkeys() {
    notifier_.reset();
    // Closing the connection releases every grab it holds.
    connection_.reset();
}

void X11GlobalHotkeys::registerHotkey(GlobalHotkey hotkey) {
    const QString text = hotkeyText(hotkey.key, hotkey.modifiers);
    const KeySym symbol = keySymbol(hotkey.key);
    const KeyCode keycode = symbol == NoSymbol ? 0 : XKeysymToKeycode(connection_->display, symbol);
    if (keycode == 0) {
        logInfo(u"System-wide hot key "_s + text + u" has no key on this keyboard (not registered)"_s);
        return;
    }
    const unsigned int mask = x11Modifiers(hotkey.modifiers);
    if (!connection_->grabbed(keycode, mask) && !connection_->grab(keycode, mask)) {
        logInfo(u"System-wide hot key "_s + text + u" is held by another application (not registered)"_s);
        return;
    }
    connection_->grabs.push_back({std::move(hotkey), keycode, mask});
    readEvents();
}

void X11GlobalHotkeys::unregisterHotkey(const QString &identifier) {
    auto &grabs = connection_->grabs;
    const auto found = std::find_if(grabs.begin(), grabs.end(),
                                    [&](const Connection::Grab &grab) { return grab.hotkey.identifier == identifier; });
    if (found == grabs.end()) {
        return;
    }
    const unsigned int keycode = found->keycode;
    const unsigned int mask = found->mask;
    grabs.erase(found);
    if (!connection_->grabbed(keycode, mask)) {
        connection_->ungrab(keycode, mask);
    }
}

void X11GlobalHotkeys::unregisterAllHotKeys() {
    // A previous run's grabs went with its connection.
    while (!connection_->grabs.empty()) {
        unregisterHotkey(connection_->grabs.back().hotkey.identifier);
    }
}

void X11GlobalHotkeys::readEvents() {
    Display *display = connection_->display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyRelease) {
            if (event.xkey.keycode == connection_->heldKeycode) {
                connection_->heldKeycode = 0;
            }
            continue;
        }
        if (event.type != KeyPress || event.xkey.keycode == connection_->heldKeycode) {
            continue;
        }
        connection_->heldKeycode = event.xkey.keycode;
        const unsigned int mask = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
        const auto &grabs = connection_->grabs;
        // The most recent registration of a combination is the one that acts.
        const auto latest = std::find_if(grabs.rbegin(), grabs.rend(), [&](const Connection::Grab &grab) {
            return grab.keycode == event.xkey.keycode && grab.mask == mask;
        });
        if (latest != grabs.rend() && latest->hotkey.onPress) {
            // The handler may change the registrations.
            const std::function<void()> onPress = latest->hotkey.onPress;
            onPress();
        }
    }
}

} // namespace kavrin
