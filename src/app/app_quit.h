#pragma once

#include <chrono>

namespace kavrin {

class Clock;
class DetachedWork;

// How long quitting waits for the app's detached work once it is called off. Work parked on a
// wait that takes its token ends at once; work inside a process or a reply ends with it, within
// that call's own limit. What is still running past this is logged, and the app ends anyway.
inline constexpr std::chrono::seconds kDetachedWorkGrace{3};

// Runs the event loop until the app quits, then calls `work` off and keeps the loop turning until
// all of it has ended (at most `grace` on `clock`) before it returns: the services that work
// uses, made before this call, go only after it. Returns the loop's exit code.
int runUntilQuit(DetachedWork &work, Clock &clock, std::chrono::milliseconds grace = kDetachedWorkGrace);

} // namespace kavrin
