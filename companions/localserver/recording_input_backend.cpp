/*
 * Writes input actions as JSON lines instead of carrying them out, and chooses, except on Apple
 * systems, between this backend and one that drives an X display.
 */
#include "recording_input_backend.h"

#include <nlohmann/json.hpp>

#ifdef KAVRIN_HAVE_XTEST
#include "xtest_input_backend.h"
#endif

#include <cstdlib>

namespace kavrin::localserver {

using nlohmann::ordered_json;

RecordingInputBackend::RecordingInputBackend(const std::string &recordPath) : log_(recordPath) {}

RecordingInputBackend::~RecordingInputBackend() = default;

// dump() without an indent keeps the object on one line: a click at 10, 20 with shift gives
// {"action":"click","x":10,"y":20,"modifiers":["shift"]}.
void RecordingInputBackend::click(int x, int y, const std::vector<std::string> &modifiers) {
    record(ordered_json{{"action", "click"}, {"x", x}, {"y", y}, {"modifiers", modifiers}}.dump());
}

void RecordingInputBackend::drag(int x1, int y1, int x2, int y2) {
    record(ordered_json{{"action", "drag"}, {"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}.dump());
}

void RecordingInputBackend::keyPress(const std::string &key, int count) {
    record(ordered_json{{"action", "key"}, {"key", key}, {"count", count}}.dump());
}

// A stop already asked for leaves no line. Text that isn't valid UTF-8 makes dump() throw before
// anything is appended.
void RecordingInputBackend::typeText(const std::string &text, double delaySeconds, bool exact, const ActionStop &stop) {
    // Only recorded: nothing is typed, so there is nothing to pace.
    if (stop()) {
        return;
    }
    record(ordered_json{{"action", "type"}, {"text", text}, {"delay", delaySeconds}, {"exact", exact}}.dump());
}

#ifndef __APPLE__
std::unique_ptr<InputBackend> makeInputBackend(const std::string &recordPath) {
#ifdef KAVRIN_HAVE_XTEST
    // A record path wins over a display. With no usable display, or when the XTest backend can't
    // be made, the recording one is returned, so the result is never null.
    if (const char *display = std::getenv("DISPLAY"); recordPath.empty() && display != nullptr && *display != '\0') {
        if (auto xtest = makeXTestInputBackend(display)) {
            return xtest;
        }
    }
#endif
    return std::make_unique<RecordingInputBackend>(recordPath);
}
#endif

} // namespace kavrin::localserver
