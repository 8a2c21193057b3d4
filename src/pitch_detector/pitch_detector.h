#pragma once
// The analysis state of one run. Placeholder interface: the pass is not
// built yet.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pitch_detector/series.h"

namespace varnel::pitch_detector {

// What one pass yields; the analysis thread wraps it into an AnalysisResult.
struct PassOutput {
  std::optional<float> pitch;
  std::string label;
  std::vector<Series> series;
};

class PitchDetector {
 public:
  explicit PitchDetector(float sample_rate);

  // One pass over the first `window_length` entries of `buffer`.
  PassOutput process(uint64_t now, bool analysis_enabled);

  std::vector<float> buffer;  // 16384; the analysis thread fills the window
  size_t window_length = 8192;
  float sample_rate;
};

}  // namespace varnel::pitch_detector
