#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kavrin::localserver {

// Asked between the steps of a long action: true ends it there, as its caller has gone.
using ActionStop = std::function<bool()>;
using Sleep = std::function<void(std::chrono::duration<double>)>;

// Waits `length` in short slices, ending early once `stop` says so; false when it did. Tests hand
// in their own `sleep`.
bool pauseUnlessStopped(std::chrono::duration<double> length, const ActionStop &stop, const Sleep &sleep);

// The longest one input action may take, its pauses included; typing queued together is held to
// it too (UiActionQueue).
inline constexpr std::chrono::microseconds kMaxActionTime = std::chrono::seconds(60);

// Mouse and keyboard actions on the user's screen. Arguments arrive checked: modifiers are among
// "shift", "alt", "ctrl", "cmd", "fn"; a key is a single character or a named key ("up", "enter").
class InputBackend {
public:
    virtual ~InputBackend() = default;

    virtual std::string name() const = 0;
    virtual void click(int x, int y, const std::vector<std::string> &modifiers) = 0;
    virtual void drag(int x1, int y1, int x2, int y2) = 0;
    virtual void keyPress(const std::string &key, int count) = 0;
    // Pauses `delaySeconds` after each character, and ends early once `stop` says so.
    virtual void typeText(const std::string &text, double delaySeconds, bool exact, const ActionStop &stop) = 0;
};

// The back-end of this platform: the recording one when `recordPath` is given (it carries nothing
// out and writes each action there as a JSON line); otherwise on macOS the CGEvent one, on Linux
// XTest when $DISPLAY names a display that has it, else the recording one without a file.
std::unique_ptr<InputBackend> makeInputBackend(const std::string &recordPath);

} // namespace kavrin::localserver
