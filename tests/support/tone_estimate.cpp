/*
 * Estimates a tone's frequency by timing its rising zero crossings in fixed windows and taking the
 * median of the per-window estimates.
 */
#include "tone_estimate.h"

#include <algorithm>
#include <vector>

namespace varnel::test {

namespace {

double crossing_frequency(std::span<const float> x, double rate) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      // Interpolates the crossing between the two samples: with -0.25 then 0.75, t lies a quarter
      // of a sample past i-1.
      const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  // n crossings span n-1 periods; fewer than two give 0, which then takes part in the median.
  return count < 2 ? 0.0 : (count - 1) * rate / (last - first);
}

}  // namespace

double estimate_tone_hz(std::span<const float> samples, double rate, size_t window) {
  std::vector<double> estimates;
  for (size_t i = 0; i + window <= samples.size(); i += window) {
    estimates.push_back(crossing_frequency(samples.subspan(i, window), rate));
  }
  if (estimates.empty()) return 0.0;
  std::nth_element(estimates.begin(), estimates.begin() + estimates.size() / 2, estimates.end());
  return estimates[estimates.size() / 2];
}

}  // namespace varnel::test
