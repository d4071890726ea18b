#pragma once

namespace kavrin {

// The local server's workers: requests it handles at once. The app keeps as many of a drop's
// classifications in flight, so no worker idles while files wait.
inline constexpr int kLocalServerWorkers = 16;

} // namespace kavrin
