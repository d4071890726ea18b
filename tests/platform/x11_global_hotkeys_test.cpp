/*
 * Tries X11GlobalHotkeys on a virtual display with key events made through the XTest extension.
 * The hot keys, the keyboard and the second application each have their own connection, so presses
 * and claims on a combination meet in the X server, as they do between real programs. Handlers run
 * from the event loop, which is why the tests spin until a count has grown before they compare.
 */
#include "platform/x11_global_hotkeys.h"

#include "log_capture.h"
#include "run_task.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

#include <initializer_list>

// Last: Xlib's macros (None, Bool, Status, KeyPress) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;

// A user's keyboard on the display: each combination pressed in order and let go in reverse.
class Keyboard {
public:
    explicit Keyboard(const QString &displayName) : display_(XOpenDisplay(displayName.toUtf8().constData())) {}
    ~Keyboard() { XCloseDisplay(display_); }
    // The destructor closes the connection, so a copy would close it a second time.
    Keyboard(const Keyboard &) = delete;
    Keyboard &operator=(const Keyboard &) = delete;

    void press(std::initializer_list<KeySym> keys) {
        for (const KeySym key : keys) {
            // XTest takes keycodes, so each keysym is looked up in this display's layout. The last
            // argument is a delay, and CurrentTime is 0, so the event comes at once.
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
        }
        // Modifiers are listed first and so are let go last: the key comes up while they are still
        // held.
        for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
            XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, *key), False, CurrentTime);
        }
        // Xlib buffers its requests. This sends them and waits until the server has worked through
        // them, so the events exist before press returns.
        XSync(display_, False);
    }

private:
    Display *display_;
};

class X11GlobalHotkeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (display.name().isEmpty()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        hotkeys = X11GlobalHotkeys::open(display.name());
        ASSERT_NE(hotkeys, nullptr);
    }
    // Lets the hot keys go while the display is still there; after a skip the pointer is null and
    // nothing happens.
    void TearDown() override { hotkeys.reset(); }

    test::VirtualDisplay display;
    std::unique_ptr<X11GlobalHotkeys> hotkeys;
};

// The Export screen's three combinations, pressed while any other window has the focus.
TEST_F(X11GlobalHotkeysTest, ACombinationPressedAnywhereRunsItsHandlerUntilItIsUnregistered) {
    QStringList pressed;
    hotkeys->registerHotkey({u"grouped"_s, Qt::Key_C, HotkeyModifier::meta | HotkeyModifier::alt,
                             [&] { pressed << u"Cmd+Alt+C"_s; }});
    hotkeys->registerHotkey({u"inverse"_s, Qt::Key_C, HotkeyModifier::control | HotkeyModifier::alt,
                             [&] { pressed << u"Ctrl+Alt+C"_s; }});
    hotkeys->registerHotkey({u"individual"_s, Qt::Key_V, HotkeyModifier::meta | HotkeyModifier::alt,
                             [&] { pressed << u"Cmd+Alt+V"_s; }});
    Keyboard keyboard(display.name());

    // Super is the key behind HotkeyModifier::meta, which the names in this test write as Cmd.
    keyboard.press({XK_Super_L, XK_Alt_L, XK_c});
    keyboard.press({XK_Alt_L, XK_c});  // not a registered combination
    keyboard.press({XK_Control_L, XK_Alt_L, XK_c});
    // X reports Num Lock as one more modifier bit, so a grab for the bare combination alone would
    // miss the next press.
    keyboard.press({XK_Num_Lock});  // a lock doesn't change the combination
    keyboard.press({XK_Super_L, XK_Alt_L, XK_v});
    // Switches the lock off again for the presses that follow.
    keyboard.press({XK_Num_Lock});
    ASSERT_TRUE(test::spinUntil([&] { return pressed.size() == 3; })) << pressed.join(u", "_s).toStdString();
    // Events arrive in order, so a handler wrongly run by the Alt+C press would stand second in
    // this list.
    EXPECT_EQ(pressed, (QStringList{u"Cmd+Alt+C"_s, u"Ctrl+Alt+C"_s, u"Cmd+Alt+V"_s}));

    // Gone with the Export screen: the combination is free for other applications again.
    hotkeys->unregisterHotkey(u"grouped"_s);
    {
        test::LogCapture log;
        const auto other = X11GlobalHotkeys::open(display.name());
        other->registerHotkey({u"other"_s, Qt::Key_C, HotkeyModifier::meta | HotkeyModifier::alt,
                               [&] { pressed << u"other application"_s; }});
        // A quiet log means the server granted the combination, so unregisterHotkey had really
        // given it up.
        EXPECT_FALSE(log.contains(u"held by another application"_s));
        keyboard.press({XK_Super_L, XK_Alt_L, XK_c});
        ASSERT_TRUE(test::spinUntil([&] { return pressed.size() == 4; }));
        EXPECT_EQ(pressed.back(), u"other application"_s);
    }

    // A registration made again with a new identifier is the one that acts, once.
    hotkeys->registerHotkey({u"again"_s, Qt::Key_V, HotkeyModifier::meta | HotkeyModifier::alt,
                             [&] { pressed << u"again"_s; }});
    keyboard.press({XK_Super_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(test::spinUntil([&] { return pressed.size() == 5; }));
    EXPECT_EQ(pressed.back(), u"again"_s);
    EXPECT_EQ(pressed.count(u"Cmd+Alt+V"_s), 1) << "the earlier registration stays quiet";
    hotkeys->unregisterAllHotKeys();
    // Waiting can't prove that nothing happens, so a further combination is registered and pressed
    // after this one. As events arrive in order, a sixth entry that reads "last" shows that this
    // press ran no handler.
    keyboard.press({XK_Super_L, XK_Alt_L, XK_v});
    hotkeys->registerHotkey({u"last"_s, Qt::Key_C, HotkeyModifier::control | HotkeyModifier::alt,
                             [&] { pressed << u"last"_s; }});
    keyboard.press({XK_Control_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(test::spinUntil([&] { return pressed.size() == 6; }));
    EXPECT_EQ(pressed.back(), u"last"_s) << "nothing is left of the earlier registrations";
}

TEST_F(X11GlobalHotkeysTest, ACombinationAnotherApplicationHoldsIsLoggedAndLeftToIt) {
    // Registers first, because the X server gives a key grab to the first client that asks and
    // refuses it to the next.
    const auto other = X11GlobalHotkeys::open(display.name());
    ASSERT_NE(other, nullptr);
    int ours = 0;
    int theirs = 0;
    other->registerHotkey({u"theirs"_s, Qt::Key_C, HotkeyModifier::meta | HotkeyModifier::alt, [&] { ++theirs; }});
    // Started after the other application's registration, so the line can come only from the
    // attempt below.
    test::LogCapture log;
    hotkeys->registerHotkey({u"ours"_s, Qt::Key_C, HotkeyModifier::meta | HotkeyModifier::alt, [&] { ++ours; }});
    // Checked without spinning: the refusal has to be logged before registerHotkey returns.
    EXPECT_TRUE(log.contains(u"System-wide hot key Cmd+Alt+C is held by another application (not registered)"_s))
        << log.messages().join(u"\n"_s).toStdString();

    Keyboard(display.name()).press({XK_Super_L, XK_Alt_L, XK_c});
    ASSERT_TRUE(test::spinUntil([&] { return theirs == 1; }));
    EXPECT_EQ(ours, 0);
}

} // namespace
} // namespace kavrin
