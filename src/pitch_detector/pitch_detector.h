#pragma once
// The analysis state of one run and its pass: window, transform, power,
// spectral flux, onset and decay, harmonic sum, pitch choice, tonality,
// smoothing and the curves of the analysis view.
//
// Every number of a pass is a 32-bit float operation in a fixed order, so two
// detectors fed the same windows give bit-identical results.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pitch_detector/series.h"
#include "platform/fft/real_fft.h"

namespace varnel::pitch_detector {

// What one pass yields; the analysis thread wraps it into an AnalysisResult.
struct PassOutput {
  std::optional<float> pitch;
  std::string label;
  std::vector<Series> series;
};

// Onset state of one pass.
struct OnsetState {
  bool attack = false;
  float decay = 0.0f;  // 1.0 on attack passes
};

// Search range on the eighth-bin grid, hi excluded.
struct SearchRange {
  size_t lo = 0;
  size_t hi = 0;
};

// The pitch choice of one pass.
struct PitchChoice {
  SearchRange range;
  size_t peak_index = 0;  // S, grid index of the harmonic-sum peak
  float peak_value = 0.0f;  // Hmax
  size_t peak_bin = 0;  // o = S / 8
  float peak_frequency = 0.0f;  // from the peak bin
  size_t chosen_bin = 0;  // o or one of its sub-harmonics
  float frequency = 0.0f;  // freq, from the chosen bin
};

class PitchDetector {
 public:
  explicit PitchDetector(float sample_rate);

  // One pass over the first `window_length` entries of `buffer`. Throws
  // std::runtime_error("fft to succeed") when the transform rejects the
  // buffer sizes, std::logic_error when a working buffer lost its size.
  PassOutput process(uint64_t now, bool analysis_enabled);

  // --- Steps of a pass, public so that each can be checked on its own. ---

  // Sums of one sweep over the power spectrum.
  struct PowerSums {
    float flux;  // rise against previous_power
    float total;  // bins 1 onwards
  };
  // Power of `spectrum` into `power` and `processed`, its rise against
  // `previous_power` and its total; then `previous_power` takes it.
  PowerSums power_and_sums();
  // Novelty of a pass's flux against `flux_average`, which it updates.
  float novelty_from(float flux);
  // Onset and decay state at position `now` for the pass's novelty.
  OnsetState onset_and_decay(uint64_t now, float novelty);
  // Full range (28 to 1000 Hz) or, once settled, +-10 % around the smoothed
  // pitch.
  SearchRange search_range(const OnsetState& onset) const;
  // Harmonic sum over the range into `harmonic_sum`, read from `processed`.
  void compute_harmonic_sum(SearchRange range);
  // Peak of the harmonic sum, sub-harmonic checks and frequency. Expects
  // `harmonic_sum` computed over `range`.
  PitchChoice choose_pitch(SearchRange range, const OnsetState& onset) const;
  // The bin the sub-harmonic checks settle on for peak bin o (half, third,
  // quarter, fifth, with the mains-hum guard).
  size_t sub_harmonic_choice(size_t o, size_t lo, float peak_frequency) const;
  // Tonality test against the pass's total power (bins 1 onwards); updates
  // `pitch_history` when the harmonic sum stands out.
  bool tonality_from(float peak_value, float frequency, float power_total);
  // Updates `smoothed_frequency` and `frequency_velocity`.
  void smooth(float frequency, const OnsetState& onset, float elapsed, bool has_new_samples);

  // --- State. ---

  // Transform input, 16384: the analysis thread fills the first
  // `window_length` entries (e.g. ring.read_into(detector.buffer)); the pass
  // windows them in place and zeroes the rest. buffer and spectrum have
  // FFTW's alignment, so the plan runs on them without a copy.
  platform::fft::AlignedVector<float> buffer;
  platform::fft::AlignedVector<platform::fft::Complex> spectrum;  // 8193 bins
  std::vector<float> power;  // 8193
  std::vector<float> processed;  // 8193; what the harmonic sum reads
  std::vector<float> harmonic_sum;  // 8193, eighth-bin grid; keeps entries between passes
  std::vector<float> window;  // 8192, Gaussian
  std::shared_ptr<const platform::fft::RealFft> fft;
  platform::fft::AlignedVector<platform::fft::Complex> scratch;  // FFTW's plan needs none
  std::vector<float> previous_power;  // 8193
  float flux_average = 0.0f;
  float flux_smoothing = 0.001f;
  std::vector<float> pitch_history;  // oldest first; room for pitch_history_limit
  size_t pitch_history_limit = 9;
  // An onset counts as attack for one window length, until the window holds
  // only samples played after it.
  size_t onset_hold = 8192;
  size_t decay_length;  // half a second
  uint64_t onset_position = 0;
  // Novelty of 1.0, what a first pass or a sound after long silence gives,
  // marks no onset.
  float novelty_threshold = 1.0f;
  bool in_onset = true;  // the start of a run counts as an onset
  size_t window_length = 8192;
  uint64_t last_position = 0;
  float sample_rate;
  float smoothing_alpha = 0.005f;
  float smoothing_beta = 0.005f;
  float smoothed_frequency = 0.0f;  // 0: none yet
  float frequency_velocity = 0.0f;  // hertz per sample

 private:
  std::vector<Series> curves(const PitchChoice& choice) const;

  // x coordinates of the analysis curves, the same for every pass.
  std::vector<float> bin_x_;
  std::vector<float> grid_x_;
};

// Peak helpers on a spectrum of `values.size()` bins.

// The neighbour of bin i that is strictly larger, preferring the upper one.
size_t refine_peak(std::span<const float> values, size_t i);
// Fractional peak position from a parabola through the logarithms of the
// values at a - 1, a and a + 1; a itself when any is below float epsilon.
float parabolic_peak_position(std::span<const float> values, size_t a);
// Interpolated frequency in hertz of the peak at or next to `bin`.
float peak_frequency(std::span<const float> values, size_t bin, float sample_rate);

}  // namespace varnel::pitch_detector
