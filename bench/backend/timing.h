// The timing of the backend's floor benches: one run's wall time and the median of many.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace velmora::bench {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The wall time of one call of `run`, in milliseconds.
template <class Run>
double time_ms(Run run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velmora::bench
