#pragma once

// The ports the companion programs listen on unless told otherwise, and what the local server
// handles at once; the app and the companions both start from these.
namespace kavrin {

inline constexpr int kLocalServerDefaultPort = 64183;
inline constexpr int kManagerDefaultPort = 64185;

// The local server's workers: requests it handles at once. The app keeps as many of a drop's
// classifications in flight, so no worker idles while files wait.
inline constexpr int kLocalServerWorkers = 16;

} // namespace kavrin
