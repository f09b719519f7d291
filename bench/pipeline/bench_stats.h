#pragma once
// Order statistics of a benchmark's samples.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace murmel::bench {

// The value at fraction `p` (0..1) of the sorted samples, nearest rank.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

inline double median(const std::vector<double>& values) { return percentile(values, 0.5); }

inline double min_of(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

inline double max_of(const std::vector<double>& values) {
  return values.empty() ? 0.0 : *std::max_element(values.begin(), values.end());
}

struct Interval {
  double low = 0.0;
  double high = 0.0;
};

// A distribution-free interval of at least 95 % for the median (sign test):
// the k-th smallest and k-th largest samples, with the largest k for which
// fewer than k samples fall below the median with a chance of 2.5 % at most.
inline Interval median_interval(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // P(Binomial(n, 1/2) <= j), summed term by term.
  double term = std::pow(0.5, static_cast<double>(n));
  double below = 0.0;
  std::size_t k = 1;
  for (std::size_t j = 0; j < n; ++j) {
    below += term;
    if (below > 0.025) break;
    k = j + 1;  // at most j = k - 1 samples below the median: chance <= 2.5 %
    term = term * static_cast<double>(n - j) / static_cast<double>(j + 1);
  }
  k = std::min(k, (n + 1) / 2);
  return {values[k - 1], values[n - k]};
}

template <class Duration>
double to_ms(Duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace murmel::bench
