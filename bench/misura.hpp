#pragma once

// Wall-clock measurement for the benchmarks.

#include <algorithm>
#include <chrono>
#include <vector>

namespace velmasta::bench {

// How long one call of `f` took, in seconds.
template <class F>
double secondi(F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The middle value of a non-empty list of measurements.
inline double mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace velmasta::bench
