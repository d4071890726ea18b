/*
 * Plays clicks, drags and typing into an X display by sending faked events through the XTest
 * extension. Text is decoded from UTF-8 to code points, each mapped to a keysym and then to a
 * keycode of the current keyboard, with Shift held where the symbol sits on the key's second
 * level. The factory opens the display and checks for the extension, then hands the connection to
 * the backend, which closes it when destroyed. Events are buffered by Xlib, so each public action
 * ends them with an XSync.
 */
#include "xtest_input_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace kavrin::localserver {

namespace {

constexpr int kDragSteps = 10;

KeySym modifierKeySym(const std::string &modifier) {
    if (modifier == "shift") {
        return XK_Shift_L;
    }
    if (modifier == "alt") {
        return XK_Alt_L;
    }
    if (modifier == "ctrl") {
        return XK_Control_L;
    }
    if (modifier == "cmd") {
        return XK_Super_L;
    }
    return NoSymbol; // "fn" has no X key
}

// Matches names exactly, case included. NoSymbol tells keyPress to read the key as a character
// instead.
KeySym namedKeySym(const std::string &key) {
    static const std::vector<std::pair<std::string, KeySym>> names{
        {"up", XK_Up},         {"down", XK_Down},        {"left", XK_Left},      {"right", XK_Right},
        {"enter", XK_Return},  {"return", XK_Return},    {"\n", XK_Return},      {"\r", XK_Return},
        {"tab", XK_Tab},       {"space", XK_space},      {"escape", XK_Escape},  {"esc", XK_Escape},
        // The Mac's "delete" erases backwards.
        {"delete", XK_BackSpace}, {"backspace", XK_BackSpace}, {"forwarddelete", XK_Delete},
        {"home", XK_Home},     {"end", XK_End},          {"pageup", XK_Prior},   {"pagedown", XK_Next},
        {"f1", XK_F1},         {"f2", XK_F2},            {"f3", XK_F3},          {"f4", XK_F4},
        {"f5", XK_F5},         {"f6", XK_F6},            {"f7", XK_F7},          {"f8", XK_F8},
        {"f9", XK_F9},         {"f10", XK_F10},          {"f11", XK_F11},        {"f12", XK_F12}};
    for (const auto &[name, sym] : names) {
        if (key == name) {
            return sym;
        }
    }
    return NoSymbol;
}

// The code points of a UTF-8 text; bytes that form no valid sequence are refused.
std::vector<char32_t> codePointsOf(const std::string &text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // stray continuation byte such as 0xA9 matches no pattern and gives 0.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
            throw std::runtime_error("the text is not valid UTF-8");
        }
        // The mask keeps the lead byte's payload bits. For "é" (C3 A9), 0x7F >> 2 is 0x1F, leaving
        // 3; then (3 << 6) | 0x29 is 0xE9.
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            point = (point << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

// Line ends and tabs become the keys that produce them. "é" stays 0xE9, while "€" (U+20AC) becomes
// 0x010020AC.
KeySym characterKeySym(char32_t point) {
    if (point == '\n' || point == '\r') {
        return XK_Return;
    }
    if (point == '\t') {
        return XK_Tab;
    }
    // Latin-1 keysyms equal their code points; the rest of Unicode is offset.
    return (point >= 0x20 && point <= 0x7E) || (point >= 0xA0 && point <= 0xFF) ? static_cast<KeySym>(point)
                                                                                 : static_cast<KeySym>(0x01000000 | point);
}

// Owns the display connection it is given: nobody else may close it.
class XTestInputBackend : public InputBackend {
public:
    explicit XTestInputBackend(Display *display) : display_(display) {}
    ~XTestInputBackend() override { XCloseDisplay(display_); }

    std::string name() const override { return "xtest"; }

    void click(int x, int y, const std::vector<std::string> &modifiers) override {
        // Every keycode is looked up before anything is pressed, since keyCodeOf can throw and
        // would otherwise leave a modifier held down. Modifiers without a keysym are skipped.
        std::vector<KeyCode> held;
        for (const std::string &modifier : modifiers) {
            if (const KeySym sym = modifierKeySym(modifier); sym != NoSymbol) {
                held.push_back(keyCodeOf(sym));
            }
        }
        for (const KeyCode code : held) {
            XTestFakeKeyEvent(display_, code, True, CurrentTime);
        }
        // Screen -1 means the screen the pointer is on now. The motion goes first so that the
        // button lands at the target.
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
        // Released in reverse order of pressing, after the button, so that the click is seen with
        // all of them down.
        for (auto code = held.rbegin(); code != held.rend(); ++code) {
            XTestFakeKeyEvent(display_, *code, False, CurrentTime);
        }
        // Sends the buffered events and waits until the server has processed them.
        XSync(display_, False);
    }

    void drag(int x1, int y1, int x2, int y2) override {
        XTestFakeMotionEvent(display_, -1, x1, y1, CurrentTime);
        XTestFakeButtonEvent(display_, Button1, True, CurrentTime);
        // Through points in between, so the target sees a drag and not a jump.
        for (int step = 1; step <= kDragSteps; ++step) {
            // Multiplying before dividing makes the last step land exactly on the end point: from
            // 100 to 205, step 1 gives 110 and step 10 gives 205.
            XTestFakeMotionEvent(display_, -1, x1 + (x2 - x1) * step / kDragSteps, y1 + (y2 - y1) * step / kDragSteps,
                                 CurrentTime);
        }
        XTestFakeButtonEvent(display_, Button1, False, CurrentTime);
        XSync(display_, False);
    }

    void keyPress(const std::string &key, int count) override {
        KeySym sym = namedKeySym(key);
        if (sym == NoSymbol) {
            // An empty key has no first code point, so at(0) throws std::out_of_range.
            const std::vector<char32_t> points = codePointsOf(key);
            sym = characterKeySym(points.at(0));
        }
        for (int i = 0; i < count; ++i) {
            typeKeySym(sym);
        }
        XSync(display_, False);
    }

    // The whole text is decoded before the first key, so a decoding error types nothing. A
    // character the keyboard lacks throws only when reached, after the earlier ones were typed. A
    // stop ends the typing quietly, without an exception.
    void typeText(const std::string &text, double delaySeconds, bool /*exact*/, const ActionStop &stop) override {
        const auto pause = std::chrono::duration<double>(delaySeconds);
        const Sleep sleep = [](std::chrono::duration<double> length) { std::this_thread::sleep_for(length); };
        for (const char32_t point : codePointsOf(text)) {
            if (stop()) {
                return;
            }
            typeKeySym(characterKeySym(point));
            // Synced per character: otherwise the keys would sit in Xlib's buffer through the
            // pauses and arrive in a burst.
            XSync(display_, False);
            if (!pauseUnlessStopped(pause, stop, sleep)) {
                return;
            }
        }
    }

private:
    KeyCode keyCodeOf(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        // Xlib answers 0 for a keysym that no key of the current mapping carries.
        if (code == 0) {
            throw std::runtime_error("the keyboard has no key for this character");
        }
        return code;
    }

    void typeKeySym(KeySym sym) {
        const KeyCode code = keyCodeOf(sym);
        // A symbol on the key's second level needs Shift.
        const bool shifted = XkbKeycodeToKeysym(display_, code, 0, 0) != sym && XkbKeycodeToKeysym(display_, code, 0, 1) == sym;
        // Looked up before any event is sent, so a failure here leaves no key pressed.
        const KeyCode shift = shifted ? keyCodeOf(XK_Shift_L) : 0;
        if (shifted) {
            XTestFakeKeyEvent(display_, shift, True, CurrentTime);
        }
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (shifted) {
            XTestFakeKeyEvent(display_, shift, False, CurrentTime);
        }
    }

    Display *display_;
};

} // namespace

std::unique_ptr<InputBackend> makeXTestInputBackend(const std::string &displayName) {
    // With a null name Xlib takes the display from the DISPLAY environment variable.
    Display *display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // No backend owns the connection yet, so it has to be closed here.
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<XTestInputBackend>(display);
}

} // namespace kavrin::localserver
