#pragma once

// The ports the companion programs listen on unless told otherwise; the app and the companions
// both start from these.
namespace kavrin {

inline constexpr int kLocalServerDefaultPort = 64183;
inline constexpr int kManagerDefaultPort = 64185;

} // namespace kavrin
