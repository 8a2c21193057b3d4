#pragma once
// What the analysis thread publishes: the result of a pass and, while a scope
// view wants one, a snapshot of the window it analysed. Both are immutable
// once published and shared by reference counting, so the GUI reads them
// without a lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pitch_detector/series.h"

namespace varnel::pipeline {

using pitch_detector::Series;

struct AnalysisResult {
  // "decay … novelty … tonal …" while the analysis view was on at the start
  // of the pass; empty otherwise.
  std::string label;
  // The five curves of the analysis view while it was on; empty otherwise.
  std::vector<Series> series;
  // The smoothed frequency in hertz; present only for a stable tone.
  std::optional<float> pitch;
};

// The scope views show the oldest half of the analysis window.
inline constexpr size_t kWaveformLength = 4096;

struct WaveformSnapshot {
  // The oldest 4096 samples of the pass's window, as copied from the ring.
  std::array<float, kWaveformLength> samples{};
  // The ring's total read with the window: the running number just past the
  // newest sample of the window, so samples[0] is sample number position − 8192.
  uint64_t position = 0;
  float sample_rate = 0.0f;
};

}  // namespace varnel::pipeline
