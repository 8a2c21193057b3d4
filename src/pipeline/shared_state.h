#pragma once
// The places the analysis thread shares with the GUI. The application makes
// them once and keeps them across restarts of the tuner; every run's analysis
// thread gets its own references. Each slot has a lock of its own, and no
// code holds two of them at once.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "pipeline/analysis_result.h"
#include "platform/sync/mutex.h"

namespace varnel::pipeline {

// The latest result. Readers copy the reference out under the lock and read
// the result without it.
using AnalysisSlot = std::shared_ptr<platform::sync::Mutex<std::shared_ptr<const AnalysisResult>>>;

// The latest snapshot: empty until the first snapshot, never emptied again,
// so it keeps the last one after the scope views are left.
using WaveformSlot =
    std::shared_ptr<platform::sync::Mutex<std::optional<std::shared_ptr<const WaveformSnapshot>>>>;

// Asks the window for a new frame. Only the analysis thread takes its lock.
using RepaintCallback = std::shared_ptr<platform::sync::Mutex<std::function<void()>>>;

// A flag the GUI writes and the analysis thread reads at the start of a pass
// (`analysis_enabled`, `waveform_wanted`).
using SharedFlag = std::shared_ptr<std::atomic<bool>>;

// Holds an empty result: no label, no curves, no pitch.
inline AnalysisSlot make_analysis_slot() {
  return std::make_shared<platform::sync::Mutex<std::shared_ptr<const AnalysisResult>>>(
      std::make_shared<const AnalysisResult>());
}

inline WaveformSlot make_waveform_slot() {
  return std::make_shared<
      platform::sync::Mutex<std::optional<std::shared_ptr<const WaveformSnapshot>>>>();
}

// Without a callable, repainting does nothing.
inline RepaintCallback make_repaint_callback(std::function<void()> repaint = [] {}) {
  if (!repaint) repaint = [] {};
  return std::make_shared<platform::sync::Mutex<std::function<void()>>>(std::move(repaint));
}

inline SharedFlag make_shared_flag(bool value = false) {
  return std::make_shared<std::atomic<bool>>(value);
}

}  // namespace varnel::pipeline
