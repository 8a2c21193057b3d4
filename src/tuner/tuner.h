#pragma once
// The tuner control: the input list, the values the window shares with the
// analysis thread, the reference frequency, the chosen view, and the running
// state of one source and its analysis thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "audio/enumerator/input_device.h"
#include "audio/stream/audio_stream.h"
#include "pipeline/pipeline.h"
#include "platform/error/error.h"
#include "tuner/visualization.h"

namespace varnel::tuner {

using audio::enumerator::InputDevice;

// One input running: its source and the analysis thread it feeds. Released
// in field order, the source first, so the analysis thread is stopped only
// once nothing writes into its ring any more.
struct Running {
  Running(audio::stream::AudioStream s, pipeline::Pipeline p) : stream(std::move(s)), pipeline(std::move(p)) {}
  Running(Running&&) noexcept = default;
  Running& operator=(Running&&) = delete;
  ~Running();

  audio::stream::AudioStream stream;
  pipeline::Pipeline pipeline;
};

using TunerStatus = std::variant<Running, platform::Error>;

inline constexpr const char* kUninitialized = "Uninitialized";

class Tuner {
 public:
  // A tuner in the state "Uninitialized" with new slots (an empty result, no
  // waveform), both flags clear, 440 Hz and no view.
  Tuner(std::vector<InputDevice> devices, pipeline::RepaintCallback repaint_callback);
  Tuner(const Tuner&) = delete;
  Tuner& operator=(const Tuner&) = delete;
  // Stops what runs. A destructor cannot throw, so a failed analysis thread
  // is only logged here: an owner that must end the program on it calls
  // stop() first.
  ~Tuner();

  // (Re)starts input and analysis on the entry with this `index`, summing
  // the channels of `channel_mask` that the entry has. Returns at once when
  // the same entry already runs with exactly this mask. The outcome is in
  // state(). Throws platform::Failure when stopping the old analysis thread
  // fails (a programming error that ends the program).
  void start(size_t index, uint64_t channel_mask);

  // Releases the running state, the source before the analysis thread, and
  // leaves the state "Uninitialized". Throws platform::Failure as start().
  void stop();

  // Stores the view and, when it changed, the two flags the analysis thread
  // reads at its next pass: curves for Analysis, snapshots for XY and Scope.
  void set_visualization(Visualization v);
  Visualization visualization() const { return visualization_; }
  bool analysis_enabled() const { return analysis_enabled_->load(); }
  bool waveform_wanted() const { return waveform_wanted_->load(); }

  // The latest published analysis.
  std::shared_ptr<const pipeline::AnalysisResult> analysis() const;
  // The latest waveform snapshot; null until the first one.
  std::shared_ptr<const pipeline::WaveformSnapshot> waveform() const;

  const TunerStatus& state() const { return state_; }
  // The running state, or null in an error state.
  const Running* running() const { return std::get_if<Running>(&state_); }

  // The input list, built once by the application; the application appends
  // the WAV file's entry after the restore.
  std::vector<InputDevice> devices;
  // A4 in Hz; the settings row edits it directly.
  float reference_frequency = 440.0f;

 private:
  pipeline::AnalysisSlot analysis_slot_;
  pipeline::SharedFlag analysis_enabled_;
  pipeline::SharedFlag waveform_wanted_;
  pipeline::WaveformSlot waveform_slot_;
  TunerStatus state_;
  pipeline::RepaintCallback repaint_callback_;
  Visualization visualization_ = Visualization::None;
};

}  // namespace varnel::tuner
