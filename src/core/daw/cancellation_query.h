#pragma once

#include <functional>

namespace kavrin {

// Answers true once the user has asked to stop printing; an empty one never does. Read only at
// the engine's own check points, so a step already running in the DAW finishes.
using CancellationQuery = std::function<bool()>;

} // namespace kavrin
