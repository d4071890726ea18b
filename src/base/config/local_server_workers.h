#pragma once

namespace kavrin {

// The local server's workers: requests it handles at once. More decodes at once than the cores can
// run only share their caches: on two cores sixteen workers took a drop of 500 short stems 8%
// longer than eight, and four or eight did alike.
inline constexpr int kLocalServerWorkers = 8;

// A drop's classifications the app keeps in flight: twice the workers, so that a worker that ends
// one finds the next already waiting.
inline constexpr int kClassificationsInFlight = 2 * kLocalServerWorkers;

} // namespace kavrin
