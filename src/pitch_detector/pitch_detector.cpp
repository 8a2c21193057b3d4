// The pitch detector's pass.
//
// Index
//   1. Constants and small helpers
//   2. Construction
//   3. The pass (process)
//   4. Spectral flux, onset and decay
//   5. Search range and harmonic sum
//   6. Peak and sub-harmonic checks
//   7. Peak helpers
//   8. Tonality and smoothing
//   9. Analysis curves
//
// All arithmetic is 32-bit float in the order written here; the build keeps
// the compiler from contracting or reordering it. Optimisations below keep
// every float operation as it is and change only how indices are found and
// which independent loops run together.

#include "pitch_detector/pitch_detector.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "platform/numeric/saturating.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace varnel::pitch_detector {

// ===========================================================================
// 1. Constants and small helpers
// ===========================================================================
namespace {

constexpr size_t fft_length = 16384;
constexpr size_t bin_count = fft_length / 2 + 1;  // 8193
constexpr size_t window_size = 8192;

// The lowest grid index searched: bin 10, below which the harmonic sum has
// too few bins to tell a fundamental from leakage of DC.
constexpr size_t lowest_grid_index = 80;

constexpr float full_range_min = 28.0f;
constexpr float full_range_max = 1000.0f;

// Float nearest to 10^-6: the floor under which the flux average counts as
// silence.
constexpr float flux_floor = 1e-6f;

// IEEE 754 total order as a signed integer key: negative values have their
// magnitude bits flipped so that the key grows with the value, NaNs sort at
// the ends according to their sign.
inline int32_t total_order_key(float v) {
  const int32_t bits = std::bit_cast<int32_t>(v);
  return bits ^ ((bits >> 31) & 0x7fffffff);
}

// max(v, 0) with a NaN counting as 0. The sign of a bin's change is as good
// as random, so this must not be a branch: SSE's maxss is exactly
// v > 0 ? v : 0.
inline float non_negative(float v) {
#if defined(__SSE__)
  return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(v), _mm_setzero_ps()));
#else
  return v > 0.0f ? v : 0.0f;
#endif
}

}  // namespace

// ===========================================================================
// 2. Construction
// ===========================================================================

PitchDetector::PitchDetector(float rate)
    : buffer(fft_length, 0.0f),
      spectrum(bin_count, platform::fft::Complex(0.0f, 0.0f)),
      power(bin_count, 0.0f),
      processed(bin_count, 0.0f),
      harmonic_sum(bin_count, 0.0f),
      window(window_size),
      fft(std::make_shared<const platform::fft::RealFft>(fft_length)),
      previous_power(bin_count, 0.0f),
      decay_length(platform::saturating_cast<size_t>(rate) / 2),
      sample_rate(rate),
      bin_x_(bin_count),
      grid_x_(bin_count) {
  for (size_t i = 0; i < window.size(); ++i) {
    float x = static_cast<float>(i);
    x = x + 0.5f;
    x = x + -4096.0f;
    x = x * 0.0009765625f;
    x = x * x;
    x = x * -0.5f;
    window[i] = std::exp(x);
  }
  pitch_history.reserve(pitch_history_limit);

  // ln(8193 + 1) scales the log-frequency axis to just below 1 at the last bin.
  const float scale = 1.0f / std::log(static_cast<float>(bin_count) + 1.0f);
  bin_x_[0] = 0.0f;
  grid_x_[0] = 0.0f;
  for (size_t k = 1; k < bin_count; ++k) {
    bin_x_[k] = std::log(static_cast<float>(k)) * scale;
    grid_x_[k] = std::log(static_cast<float>(k) * 0.125f) * scale;
  }
}

// ===========================================================================
// 3. The pass (process)
// ===========================================================================

PassOutput PitchDetector::process(uint64_t now, bool analysis_enabled) {
  const size_t bins = spectrum.size();
  if (window_length > buffer.size() || power.size() != bins || previous_power.size() != bins ||
      processed.size() != bins || harmonic_sum.size() != bins)
    throw std::logic_error("pitch detector buffers out of shape");

  // Elapsed samples; a wake-up may find nothing new.
  const float elapsed = static_cast<float>(now - last_position);
  const bool has_new_samples = now != last_position;
  last_position = now;

  // Window and zero-filled tail.
  const size_t windowed = std::min(buffer.size(), window.size());
  size_t i = 0;
#if defined(__SSE__)
  for (; i + 4 <= windowed; i += 4)
    _mm_storeu_ps(&buffer[i], _mm_mul_ps(_mm_loadu_ps(&buffer[i]), _mm_loadu_ps(&window[i])));
#endif
  for (; i < windowed; ++i) buffer[i] = buffer[i] * window[i];
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(window_length), buffer.end(), 0.0f);

  // Transform; buffer and spectrum are FFTW-aligned, so it runs without a copy.
  if (!fft->forward(buffer, spectrum)) throw std::runtime_error("fft to succeed");

  // Power, flux and the copies into processed and previous_power.
  const PowerSums sums = power_and_sums();
  const float novelty = novelty_from(sums.flux);
  const OnsetState onset = onset_and_decay(now, novelty);

  const SearchRange range = search_range(onset);
  compute_harmonic_sum(range);
  const PitchChoice choice = choose_pitch(range, onset);

  const bool tonal = tonality_from(choice.peak_value, choice.frequency, sums.total);
  smooth(choice.frequency, onset, elapsed, has_new_samples);

  PassOutput out;
  if (analysis_enabled) {
    out.label = fmt::format("decay {:.2f} novelty {:.2f} tonal {}", onset.decay, novelty, tonal);
    out.series = curves(choice);
  }
  // A first pass over a mostly empty window can interpolate the peak far
  // below the search range, even below zero: no such pitch is published.
  if (tonal && smoothed_frequency >= full_range_min) out.pitch = smoothed_frequency;
  return out;
}

// ===========================================================================
// 4. Spectral flux, onset and decay
// ===========================================================================

// The two sums of a pass, the flux and the total power, are chains of
// dependent float additions in bin order; one sweep runs them side by side,
// each in its own order, instead of one after the other. The same sweep
// fills power (reusing its storage) and copies it into processed and, once
// its bin has been compared, into previous_power.
PitchDetector::PowerSums PitchDetector::power_and_sums() {
  const size_t bins = spectrum.size();
  const platform::fft::Complex* in = spectrum.data();
  float* pw = power.data();
  float* pr = processed.data();
  float* prev = previous_power.data();
  float flux = 0.0f;
  float total = 0.0f;
  size_t k = 0;
#if defined(__SSE__)
  // Four bins at a time for everything but the two sums: SSE's per-lane
  // multiply, add, subtract and max round exactly like the scalar forms.
  // The sums then take the four lanes one by one, in bin order.
  const __m128 zero = _mm_setzero_ps();
  alignas(16) float p4[4];
  alignas(16) float d4[4];
  for (; k + 4 <= bins; k += 4) {
    const float* c = reinterpret_cast<const float*>(in + k);
    const __m128 lo = _mm_loadu_ps(c);  // re0 im0 re1 im1
    const __m128 hi = _mm_loadu_ps(c + 4);  // re2 im2 re3 im3
    const __m128 re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 p = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    _mm_storeu_ps(pw + k, p);
    _mm_storeu_ps(pr + k, p);
    const __m128 d = _mm_max_ps(_mm_sub_ps(p, _mm_loadu_ps(prev + k)), zero);
    _mm_storeu_ps(prev + k, p);
    _mm_store_ps(p4, p);
    _mm_store_ps(d4, d);
    flux = flux + d4[0];
    flux = flux + d4[1];
    flux = flux + d4[2];
    flux = flux + d4[3];
    if (k != 0) total = total + p4[0];  // bin 0 is no part of the mean power
    total = total + p4[1];
    total = total + p4[2];
    total = total + p4[3];
  }
#endif
  for (; k < bins; ++k) {
    const float re = in[k].real();
    const float im = in[k].imag();
    const float p = re * re + im * im;
    pw[k] = p;
    pr[k] = p;
    flux = flux + non_negative(p - prev[k]);
    prev[k] = p;
    if (k != 0) total = total + p;
  }
  return {flux, total};
}

float PitchDetector::novelty_from(float flux) {
  const float average = flux_average;
  float novelty;
  if (average < flux_floor) {
    novelty = flux > flux_floor ? 1.0f : 0.0f;
  } else {
    novelty = flux / average;
  }
  flux_average = flux * flux_smoothing + average * (1.0f - flux_smoothing);
  return novelty;
}

OnsetState PitchDetector::onset_and_decay(uint64_t now, float novelty) {
  // Positions wrap like the ring's running count.
  const uint64_t hold_end = onset_position + onset_hold;
  if (novelty > novelty_threshold) {
    onset_position = now;
    in_onset = true;
    return {true, 1.0f};
  }
  if (now < hold_end) return {true, 1.0f};
  if (in_onset) {
    in_onset = false;
    return {false, 1.0f};
  }
  if (hold_end + decay_length < now) return {false, 0.0f};
  const float t = static_cast<float>(now - hold_end);
  const float length = static_cast<float>(decay_length);
  return {false, (length - t) / length};
}

// ===========================================================================
// 5. Search range and harmonic sum
// ===========================================================================

SearchRange PitchDetector::search_range(const OnsetState& onset) const {
  float fmin = full_range_min;
  float fmax = full_range_max;
  if (!onset.attack && onset.decay == 0.0f && smoothed_frequency != 0.0f) {
    fmin = 0.9f * smoothed_frequency;
    fmax = 1.1f * smoothed_frequency;
  }
  const float n = static_cast<float>(buffer.size());
  const size_t top = buffer.size() / 2 - 1;
  if (top < lowest_grid_index) throw std::logic_error("transform too short for the search range");

  size_t lo = platform::saturating_cast<size_t>(std::floor(((fmin * n) / sample_rate) * 8.0f));
  lo = std::min(std::max(lo, lowest_grid_index), top);
  size_t hi = platform::saturating_cast<size_t>(std::ceil(((fmax * n) / sample_rate) * 8.5f));
  hi = std::min(std::max(hi, lo), top);
  return {lo, hi};
}

void PitchDetector::compute_harmonic_sum(SearchRange range) {
  const float* p = processed.data();
  float* out = harmonic_sum.data();
  const float lo = static_cast<float>(range.lo);
  const float ten_lo = lo * 10.0f;
  const float nine_lo = lo * 9.0f;
  for (size_t i = range.lo; i < range.hi; ++i) {
    // x = i / 8 bins. Both h * x and (h - 0.5) * x are exact in float (i is
    // below 2^13), so rounding them halves away from zero is the integer
    // rounding of h * i / 8 and (2h - 1) * i / 16: the same indices as
    // std::round on the float products, without its cost.
    float s = 0.0f;
    for (size_t h = 1; h <= 8; ++h) {
      const float term = p[(h * i + 4) >> 3] + -0.5f * p[((2 * h - 1) * i + 8) >> 4];
      s = s + term;
    }
    out[i] = ten_lo / (static_cast<float>(i) + nine_lo) * non_negative(s) * p[i >> 3];
  }
}

// ===========================================================================
// 6. Peak and sub-harmonic checks
// ===========================================================================

PitchChoice PitchDetector::choose_pitch(SearchRange range, const OnsetState& onset) const {
  PitchChoice c;
  c.range = range;

  // Largest value by total order; the later of equal values wins.
  size_t best = range.lo;
  int32_t best_key = total_order_key(harmonic_sum[range.lo]);
  for (size_t i = range.lo + 1; i < range.hi; ++i) {
    const int32_t key = total_order_key(harmonic_sum[i]);
    if (key >= best_key) {
      best_key = key;
      best = i;
    }
  }
  c.peak_index = best;
  c.peak_value = harmonic_sum[best];
  c.peak_bin = best / 8;
  c.peak_frequency = peak_frequency(power, c.peak_bin, sample_rate);

  const bool checks = onset.attack || onset.decay != 0.0f;
  c.chosen_bin = checks ? sub_harmonic_choice(c.peak_bin, range.lo, c.peak_frequency) : c.peak_bin;
  c.frequency = peak_frequency(power, c.chosen_bin, sample_rate);
  return c;
}

size_t PitchDetector::sub_harmonic_choice(size_t o, size_t lo, float peak_freq) const {
  const float n = static_cast<float>(buffer.size());
  const size_t b50 = platform::saturating_cast<size_t>(n * (50.0f / sample_rate));
  const size_t b60 = platform::saturating_cast<size_t>(n * (60.0f / sample_rate));
  // The bins next to mains hum: a hum at 50 or 60 Hz under a tone must not
  // pass for its fundamental.
  const auto near_bin = [](size_t m, size_t b) { return m + 1 >= b && m <= b + 1; };
  static constexpr float inverse[] = {0.0f, 0.0f, 0.5f, 0.33333334f, 0.25f, 0.2f};

  const float reference = 0.003f * harmonic_sum[8 * o];
  size_t chosen = o;
  for (size_t k = 2; k <= 5; ++k) {
    const size_t m = (o + k / 2) / k;
    if (m < lo / 8) break;
    float v = harmonic_sum[refine_peak(harmonic_sum, 8 * m)];
    const float fm = parabolic_peak_position(power, m) * sample_rate / static_cast<float>(fft_length);
    if (near_bin(m, b50) && std::fabs(fm - 50.0f) <= 0.2f) v = v * 0.006f;
    if (near_bin(m, b60) && std::fabs(fm - 60.0f) <= 0.2f) v = v * 0.006f;
    if (v > reference && 0.02f * fm > std::fabs(peak_freq * inverse[k] - fm)) chosen = m;
  }
  return chosen;
}

// ===========================================================================
// 7. Peak helpers
// ===========================================================================

size_t refine_peak(std::span<const float> values, size_t i) {
  size_t a = i;
  if (i > 1 && values[i - 1] > values[i]) a = i - 1;
  if (i < values.size() - 2 && values[i + 1] > values[a]) a = i + 1;
  return a;
}

float parabolic_peak_position(std::span<const float> values, size_t a) {
  const float base = static_cast<float>(a);
  const float v0 = values[a - 1];
  const float v1 = values[a];
  const float v2 = values[a + 1];
  if (!(v0 >= FLT_EPSILON && v1 >= FLT_EPSILON && v2 >= FLT_EPSILON)) return base;
  const float y0 = std::log(v0);
  const float y1 = std::log(v1);
  const float y2 = std::log(v2);
  const float d = (y0 - 2.0f * y1) + y2;
  if (d == 0.0f) return base;
  return base + ((y0 - y2) / d) * 0.5f;
}

float peak_frequency(std::span<const float> values, size_t bin, float sample_rate) {
  const size_t a = refine_peak(values, bin);
  const float divisor = static_cast<float>(2 * values.size() - 2);
  return parabolic_peak_position(values, a) * sample_rate / divisor;
}

// ===========================================================================
// 8. Tonality and smoothing
// ===========================================================================

bool PitchDetector::tonality_from(float peak_value, float frequency, float total) {
  const float mean_power = total / static_cast<float>(power.size() - 1);
  if (!(peak_value > 0.0001f * mean_power)) return false;

  if (!pitch_history.empty() && pitch_history.size() >= pitch_history_limit)
    pitch_history.erase(pitch_history.begin());
  pitch_history.push_back(frequency);

  const float count = static_cast<float>(pitch_history.size());
  float sum = 0.0f;
  for (float f : pitch_history) sum = sum + f;
  const float avg = sum / count;
  float squares = 0.0f;
  for (float f : pitch_history) squares = squares + (f - avg) * (f - avg);
  const float variance = squares / count;
  const float spread = frequency / 96.0f;  // an eighth of a semitone, roughly
  return variance < spread * spread;
}

void PitchDetector::smooth(float frequency, const OnsetState& onset, float elapsed, bool has_new_samples) {
  const float d = onset.decay;
  if (onset.attack || d == 1.0f || smoothed_frequency == 0.0f) {
    smoothed_frequency = frequency;
    frequency_velocity = 0.0f;
    return;
  }
  // While a note decays, follow the raw pitch closely; once settled, track
  // slowly and extrapolate with the velocity.
  const float d2 = d * d;
  const float gain = smoothing_alpha * (1.0f - d2) + d2;
  const float prediction = d == 0.0f ? smoothed_frequency + frequency_velocity * elapsed : smoothed_frequency;
  frequency_velocity = frequency_velocity * 0.9f;
  const float error = frequency - prediction;
  smoothed_frequency = gain * error + prediction;
  if (has_new_samples) {
    if (frequency_velocity != 0.0f) {
      frequency_velocity = frequency_velocity + ((d2 + (1.0f - d2) * smoothing_beta) * error) / elapsed;
    } else {
      frequency_velocity = (error / elapsed) * 0.9f;
    }
  }
}

// ===========================================================================
// 9. Analysis curves
// ===========================================================================

std::vector<Series> PitchDetector::curves(const PitchChoice& choice) const {
  const auto spectrum_curve = [this](const std::vector<float>& values, const char* name) {
    Series s{{}, name};
    s.points.reserve(values.size());
    for (size_t k = 0; k < values.size(); ++k)
      s.points.emplace_back(bin_x_[k], std::log(values[k] * 10.0f + 1.0f) * 0.05f);
    return s;
  };
  const auto marker = [this](size_t bin, const char* name) {
    Series s{{}, name};
    s.points.reserve(2);
    s.points.emplace_back(bin_x_[bin], 0.0f);
    s.points.emplace_back(bin_x_[bin], 1.0f);
    return s;
  };

  std::vector<Series> series;
  series.reserve(5);
  series.push_back(spectrum_curve(power, "Spectrum"));
  // processed is a copy of power in every pass: the same points, without
  // 8193 logarithms again.
  series.push_back(Series{series.front().points, "Processed Spectrum"});
  series.push_back(marker(choice.peak_bin, "Harmonic Sum Max"));
  series.push_back(marker(choice.chosen_bin, "Harmonic Sum Max Sub"));

  Series sum{{}, "Harmonic Sum"};
  sum.points.reserve(harmonic_sum.size());
  for (size_t i = 0; i < harmonic_sum.size(); ++i) {
    const float h = harmonic_sum[i];
    // Only the entries of this pass's range; the rest hold older passes.
    const bool shown = h != 0.0f && i >= choice.range.lo && i < choice.range.hi;
    const float y = shown ? (std::log(non_negative(h) * 1000.0f + 1.0f) * 0.1f) * 0.05f : 0.0f;
    sum.points.emplace_back(grid_x_[i], y);
  }
  series.push_back(std::move(sum));
  return series;
}

}  // namespace varnel::pitch_detector
