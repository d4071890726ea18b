/*
 * Drives the local server over HTTP against a virtual X display, then asks the display itself
 * where its pointer ended up. The server is a separate process that finds the display through its
 * environment, while each pointer check opens its own connection. The requests build on one
 * another: a check reads the position left by the request just before it.
 */
#include "local_server_fixture.h"
#include "virtual_display.h"

#include <gtest/gtest.h>

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>

namespace kavrin {
namespace {

using namespace Qt::StringLiterals;
using nlohmann::json;

// Where the display's pointer is now.
std::pair<int, int> pointerOn(const QString &displayName) {
    Display *display = XOpenDisplay(displayName.toUtf8().constData());
    Window root = 0;
    Window child = 0;
    // No expected point is negative, so a position that was never filled in can't pass for a
    // match.
    int rootX = -1;
    int rootY = -1;
    int windowX = 0;
    int windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    XCloseDisplay(display);
    return {rootX, rootY};
}

TEST(XTestInput, MovesTheRealPointerWhenADisplayIsPresent) {
    test::VirtualDisplay display;
    if (display.name().isEmpty()) {
        GTEST_SKIP() << "Xvfb is not available";
    }
    // Copied whole so that the server keeps the other variables and only DISPLAY changes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"DISPLAY"_s, display.name());
    test::LocalServerProcess server({}, false, environment);
    auto client = server.client();

    ASSERT_EQ(client.Post("/click_at", R"({"x": 120, "y": 340})", "application/json")->status, 200);
    // Read without waiting, so the move must have reached the display before the server answers.
    EXPECT_EQ(pointerOn(display.name()), std::make_pair(120, 340));

    const auto drag = client.Post("/drag", R"({"x1": 10, "y1": 20, "x2": 300, "y2": 400})", "application/json");
    ASSERT_EQ(drag->status, 200);
    EXPECT_NE(drag->body.find("ok"), std::string::npos);
    // Only the drag's end point is checked, not its start at (10, 20).
    EXPECT_EQ(pointerOn(display.name()), std::make_pair(300, 400));

    EXPECT_EQ(client.Post("/click_with_modifiers", R"({"x": 50, "y": 60, "modifiers": ["shift", "alt"]})",
                          "application/json")->status, 200);
    EXPECT_EQ(pointerOn(display.name()), std::make_pair(50, 60));
    // Keys don't move the pointer, so the status is all that is checked from here on.
    EXPECT_EQ(client.Post("/multiple_key_press", R"({"key": "up", "count": 3})", "application/json")->status, 200);
    EXPECT_EQ(client.Post("/type_text", R"({"text": "Bus 1", "delay": 0, "exact": true})", "application/json")->status, 200);

    // A character no key of the keyboard makes is refused with a reason, not typed as something else.
    const auto emoji = client.Post("/type_text", R"({"text": "🎸", "delay": 0})", "application/json");
    EXPECT_NE(emoji->status, 200);
    EXPECT_NE(json::parse(emoji->body)["error"].get<std::string>().find("no key"), std::string::npos);
}

} // namespace
} // namespace kavrin
