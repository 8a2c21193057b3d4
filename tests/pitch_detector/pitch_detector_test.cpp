// The detector's steps on hand-made inputs: the numbers where an off-by-one,
// a swapped operand or a wrong float order shows.

#include "pitch_detector/pitch_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "support/alloc_counter.h"

using namespace varnel::pitch_detector;

namespace {

constexpr OnsetState attack{true, 1.0f};
constexpr OnsetState settled{false, 0.0f};

// A harmonic tone of `f` Hz filling the whole window.
void fill_tone(PitchDetector& d, double f, int harmonics = 4) {
  for (size_t i = 0; i < d.window_length; ++i) {
    double v = 0.0;
    for (int h = 1; h <= harmonics; ++h) v += std::sin(2.0 * std::numbers::pi * f * h * i / d.sample_rate) / h;
    d.buffer[i] = static_cast<float>(0.3 * v);
  }
}

// Power values around bin m whose log parabola peaks at m + offset.
void shape_peak(std::vector<float>& power, size_t m, float offset) {
  for (int j = -1; j <= 1; ++j) {
    const float x = static_cast<float>(j) - offset;
    power[m + j] = std::exp(-x * x);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TEST(PitchDetectorConstruction, WindowAndDecayLength) {
  PitchDetector d44(44100.0f);
  // The stated float order, not the exact expression (two ulps lower).
  EXPECT_EQ(d44.window[0], 0.00033611848f);
  EXPECT_EQ(d44.window[8191], d44.window[0]);
  EXPECT_EQ(d44.window[4095], d44.window[4096]);
  EXPECT_GT(d44.window[4096], 0.9999f);
  EXPECT_EQ(d44.decay_length, 22050u);
  EXPECT_EQ(PitchDetector(48000.0f).decay_length, 24000u);
  EXPECT_EQ(PitchDetector(44100.9f).decay_length, 22050u);  // fraction dropped

  EXPECT_EQ(d44.buffer.size(), 16384u);
  EXPECT_EQ(d44.spectrum.size(), 8193u);
  EXPECT_EQ(d44.harmonic_sum.size(), 8193u);
  EXPECT_TRUE(d44.in_onset);
  EXPECT_EQ(d44.onset_position, 0u);
}

// ---------------------------------------------------------------------------
// Spectral flux, onset and decay

TEST(PitchDetectorFlux, FirstPassSilenceAndRatio) {
  PitchDetector d(44100.0f);
  const auto novelty = [&d] { return d.novelty_from(d.power_and_sums().flux); };
  EXPECT_EQ(novelty(), 0.0f);  // silence: no novelty

  d.spectrum[100] = {0.0f, 2.0f};
  EXPECT_EQ(novelty(), 1.0f);  // no average yet: 1.0, which marks no onset
  EXPECT_FLOAT_EQ(d.flux_average, 0.004f);
  EXPECT_EQ(d.previous_power[100], 4.0f);

  d.spectrum[100] = {1.0f, 1.0f};  // falling power adds nothing
  d.spectrum[200] = {0.1f, 0.1f};
  EXPECT_FLOAT_EQ(novelty(), 0.02f / 0.004f);
  EXPECT_EQ(d.power[100], 2.0f);
}

TEST(PitchDetectorOnset, HoldDecayAndOnsetsAt48k) {
  PitchDetector d(48000.0f);
  const auto expect = [&](uint64_t now, float novelty, bool is_attack, float decay) {
    const OnsetState s = d.onset_and_decay(now, novelty);
    EXPECT_EQ(s.attack, is_attack) << now;
    EXPECT_EQ(s.decay, decay) << now;
  };
  expect(1024, 1.0f, true, 1.0f);  // start of the run; 1.0 is no onset
  expect(8191, 0.0f, true, 1.0f);
  expect(8192, 0.0f, false, 1.0f);  // first pass after the hold
  EXPECT_FALSE(d.in_onset);
  expect(8192 + 6000, 0.0f, false, 0.75f);
  expect(8192 + 12000, 0.0f, false, 0.5f);
  expect(8192 + 24000, 0.0f, false, 0.0f);
  expect(8192 + 24001, 0.0f, false, 0.0f);
  expect(1'000'000, 0.0f, false, 0.0f);

  expect(2'000'000, 1.5f, true, 1.0f);  // onset
  EXPECT_EQ(d.onset_position, 2'000'000u);
  EXPECT_TRUE(d.in_onset);
  expect(2'000'000 + 8191, 0.0f, true, 1.0f);
  expect(2'000'000 + 8192, 0.0f, false, 1.0f);
}

// A pass computes power, flux and the total power in one sweep, four bins at
// a time: its sums must be the plain ones in bin order.
TEST(PitchDetectorFlux, PassAgreesWithTheSteps) {
  PitchDetector d(44100.0f);
  fill_tone(d, 110.0);
  d.process(4096, false);
  for (size_t k = 0; k < d.spectrum.size(); ++k) {
    const float re = d.spectrum[k].real();
    const float im = d.spectrum[k].imag();
    ASSERT_EQ(d.power[k], re * re + im * im) << k;
  }
  EXPECT_EQ(d.previous_power, d.power);
  EXPECT_EQ(d.processed, d.power);
  const std::vector<float> first = d.power;

  const float average = d.flux_average;
  fill_tone(d, 123.0);
  d.process(8192, false);
  EXPECT_EQ(d.previous_power, d.power);
  EXPECT_EQ(d.processed, d.power);

  // The sweep's sums are the plain sums in bin order.
  float flux = 0.0f;
  float total = 0.0f;
  for (size_t k = 0; k < d.power.size(); ++k) {
    flux = flux + std::max(d.power[k] - first[k], 0.0f);
    if (k != 0) total = total + d.power[k];
  }
  EXPECT_EQ(d.flux_average, flux * d.flux_smoothing + average * (1.0f - d.flux_smoothing));
  PitchDetector steps(44100.0f);
  steps.spectrum = d.spectrum;
  steps.previous_power = first;
  const auto sums = steps.power_and_sums();
  EXPECT_EQ(sums.flux, flux);
  EXPECT_EQ(sums.total, total);
}

// ---------------------------------------------------------------------------
// Search range

TEST(PitchDetectorRange, FullAndNarrowedAtBothRates) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float rate;
    float smoothed;
    OnsetState onset;
    size_t lo, hi;
  };
  const Case cases[] = {
      {44100.0f, 0.0f, settled, 83, 3158},   // no pitch yet: full range
      {48000.0f, 0.0f, settled, 80, 2902},   // 76 raised to 80
      {44100.0f, 440.0f, settled, 1176, 1529},
      {48000.0f, 440.0f, settled, 1081, 1405},
      {44100.0f, 440.0f, attack, 83, 3158},
      {44100.0f, 440.0f, {false, 0.25f}, 83, 3158},  // decaying
      {44100.0f, 10.0f, settled, 80, 80},     // empty, both clamped low
      {44100.0f, -5.0f, settled, 80, 80},
      {44100.0f, nan, settled, 80, 80},
      {44100.0f, 1e9f, settled, 8191, 8191},  // empty, both clamped high
  };
  for (const Case& c : cases) {
    PitchDetector d(c.rate);
    d.smoothed_frequency = c.smoothed;
    const SearchRange r = d.search_range(c.onset);
    EXPECT_EQ(r.lo, c.lo) << c.rate << " " << c.smoothed;
    EXPECT_EQ(r.hi, c.hi) << c.rate << " " << c.smoothed;
  }
}

// ---------------------------------------------------------------------------
// Harmonic sum

// The sum written plainly with std::round on the float products: the
// detector's integer rounding must give the same bits.
TEST(PitchDetectorHarmonicSum, MatchesPlainFormOverFullRange) {
  for (float rate : {44100.0f, 48000.0f}) {
    PitchDetector d(rate);
    fill_tone(d, 196.0, 6);
    d.process(8192, false);
    const SearchRange r = d.search_range(attack);
    const std::vector<float>& p = d.processed;
    const float lo = static_cast<float>(r.lo);
    size_t positive = 0;
    for (size_t i = r.lo; i < r.hi; ++i) {
      const float x = static_cast<float>(i) * 0.125f;
      float s = 0.0f;
      for (int h = 1; h <= 8; ++h) {
        const float hf = static_cast<float>(h);
        const float term = p[static_cast<size_t>(std::round(hf * x))] +
                           (-0.5f) * p[static_cast<size_t>(std::round((hf - 0.5f) * x))];
        s = s + term;
      }
      const float expected = ((10.0f * lo) / (static_cast<float>(i) + 9.0f * lo)) * std::max(s, 0.0f) * p[i / 8];
      ASSERT_EQ(d.harmonic_sum[i], expected) << rate << " " << i;
      positive += expected > 0.0f;
    }
    EXPECT_GT(positive, 100u);
  }
}

// ---------------------------------------------------------------------------
// Peak helpers

TEST(PitchDetectorPeak, RefineMovesOnlyToStrictlyLargerNeighbours) {
  struct Case {
    std::vector<float> v;
    size_t i, expected;
  };
  const Case cases[] = {
      {{0, 1, 5, 3, 0, 0}, 3, 2},  // lower larger
      {{0, 1, 5, 3, 6, 0}, 3, 4},  // upper larger still
      {{0, 1, 3, 3, 3, 0}, 3, 3},  // equal neighbours keep the bin
      {{0, 9, 3, 3, 0, 0}, 1, 1},  // bin 1 never looks below
      {{0, 0, 0, 0, 3, 9}, 4, 4},  // nor the last but one above
  };
  for (const Case& c : cases) EXPECT_EQ(refine_peak(c.v, c.i), c.expected) << c.i;
}

TEST(PitchDetectorPeak, ParabolaOnLogPower) {
  std::vector<float> v(8, 1.0f);
  shape_peak(v, 3, 0.25f);
  EXPECT_FLOAT_EQ(parabolic_peak_position(v, 3), 3.25f);
  std::vector<float> flat(8, 2.0f);
  EXPECT_EQ(parabolic_peak_position(flat, 3), 3.0f);  // d exactly 0
  shape_peak(v, 3, 0.25f);
  v[4] = 1.1e-7f;  // below epsilon: no interpolation
  EXPECT_EQ(parabolic_peak_position(v, 3), 3.0f);
  // Bin 5 of 8193 at 44100 Hz: refined to the larger neighbour 6.
  std::vector<float> power(8193, 1.0f);
  power[6] = 2.0f;
  EXPECT_FLOAT_EQ(peak_frequency(power, 5, 44100.0f), 6.0f * 44100.0f / 16384.0f);
}

TEST(PitchDetectorPeak, EqualMaximaTakeTheLaterIndexAndEmptyRangeKeepsOldValue) {
  PitchDetector d(44100.0f);
  d.power.assign(8193, 1.0f);
  d.harmonic_sum[900] = 7.0f;
  d.harmonic_sum[1300] = 7.0f;
  d.harmonic_sum[1000] = -0.0f;
  PitchChoice c = d.choose_pitch({83, 3158}, settled);
  EXPECT_EQ(c.peak_index, 1300u);
  EXPECT_EQ(c.peak_bin, 162u);
  EXPECT_EQ(c.chosen_bin, 162u);  // settled: no sub-harmonic checks
  EXPECT_EQ(c.peak_value, 7.0f);

  // Total order: +0 above -0.
  d.harmonic_sum.assign(8193, -0.0f);
  d.harmonic_sum[200] = 0.0f;
  EXPECT_EQ(d.choose_pitch({83, 3158}, settled).peak_index, 200u);

  d.harmonic_sum[80] = 3.5f;  // from an earlier pass
  c = d.choose_pitch({80, 80}, settled);
  EXPECT_EQ(c.peak_index, 80u);
  EXPECT_EQ(c.peak_value, 3.5f);
  EXPECT_EQ(c.peak_bin, 10u);
}

// ---------------------------------------------------------------------------
// Sub-harmonic checks

// A peak at bin o whose candidate m, next to the mains bin, interpolates to
// `fm`: within 0.2 Hz of the mains frequency it is damped and loses.
TEST(PitchDetectorSubHarmonics, MainsHumGuard) {
  struct Case {
    float rate;
    size_t o, m;
    float fm;
    bool chosen;
  };
  const Case cases[] = {
      {44100.0f, 37, 19, 49.7f, true},   // b50 + 1, 0.3 Hz off 50
      {44100.0f, 37, 19, 50.0f, false},  // hum
      {44100.0f, 37, 19, 49.85f, false},
      {48000.0f, 41, 21, 59.7f, true},   // b60 + 1
      {48000.0f, 41, 21, 60.05f, false},
  };
  for (const Case& c : cases) {
    PitchDetector d(c.rate);
    d.power.assign(8193, 1.0f);
    const float bin_hz = c.rate / 16384.0f;
    shape_peak(d.power, c.m, c.fm / bin_hz - static_cast<float>(c.m));
    d.harmonic_sum.assign(8193, 0.0f);
    d.harmonic_sum[8 * c.o] = 1000.0f;
    d.harmonic_sum[8 * c.m] = 100.0f;  // above 0.003 * 1000, not after * 0.006
    const float peak = peak_frequency(d.power, c.o, c.rate);
    const size_t lo = d.search_range(attack).lo;
    EXPECT_EQ(d.sub_harmonic_choice(c.o, lo, peak), c.chosen ? c.m : c.o) << c.rate << " " << c.fm;
  }
}

// Peak at bin 37 at 44100 Hz: candidates 19 (k = 2), 12 (k = 3); 39 / 4 = 9
// lies below bin 10, so the checks stop there.
TEST(PitchDetectorSubHarmonics, CandidateOrderAndStop) {
  PitchDetector d(44100.0f);
  const float bin_hz = 44100.0f / 16384.0f;
  const float peak_hz = 37.0f * bin_hz;  // flat power: no offset
  d.power.assign(8193, 1.0f);
  d.harmonic_sum.assign(8193, 0.0f);
  d.harmonic_sum[8 * 37] = 1000.0f;
  const auto place = [&](size_t m, float fm, float h) {
    shape_peak(d.power, m, fm / bin_hz - static_cast<float>(m));
    d.harmonic_sum[8 * m] = h;
  };
  place(19, peak_hz * 0.5f - 0.1f, 100.0f);
  EXPECT_EQ(d.sub_harmonic_choice(37, 83, peak_hz), 19u);
  place(12, peak_hz / 3.0f + 0.1f, 10.0f);  // a later k replaces the choice
  EXPECT_EQ(d.sub_harmonic_choice(37, 83, peak_hz), 12u);
  place(9, peak_hz * 0.25f, 1e6f);  // never tried
  EXPECT_EQ(d.sub_harmonic_choice(37, 83, peak_hz), 12u);
  // A candidate off the ratio by more than 2 % fails whatever its sum.
  place(12, peak_hz / 3.0f * 1.03f, 1e6f);
  EXPECT_EQ(d.sub_harmonic_choice(37, 83, peak_hz), 19u);
  // v is read at the refined index: a larger neighbour of 8 * m counts.
  d.harmonic_sum[8 * 19] = 1.0f;
  d.harmonic_sum[8 * 19 + 1] = 100.0f;
  EXPECT_EQ(d.sub_harmonic_choice(37, 83, peak_hz), 19u);
  d.harmonic_sum[8 * 19 + 1] = 1.0f;
  EXPECT_EQ(d.sub_harmonic_choice(37, 83, peak_hz), 37u);
}

// ---------------------------------------------------------------------------
// Tonality

TEST(PitchDetectorTonality, HistoryThresholdAndVariance) {
  PitchDetector d(44100.0f);
  // A total of 8192 over bins 1 onwards: mean power 1.
  const auto tonality = [&d](float peak_value, float frequency) {
    return d.tonality_from(peak_value, frequency, 8192.0f);
  };
  EXPECT_FALSE(tonality(0.0001f, 440.0f));  // at the threshold: not above
  EXPECT_TRUE(d.pitch_history.empty());
  EXPECT_FALSE(tonality(1.0f, 0.0f));  // variance 0 is not below 0
  d.pitch_history.clear();

  EXPECT_TRUE(tonality(1.0f, 440.0f));  // one entry: variance 0
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(tonality(1.0f, 440.0f));
  ASSERT_EQ(d.pitch_history.size(), 9u);
  // Oldest 440 dropped; variance 800/81 = 9.88 below (450/96)^2 = 21.97.
  EXPECT_TRUE(tonality(1.0f, 450.0f));
  ASSERT_EQ(d.pitch_history.size(), 9u);
  EXPECT_EQ(d.pitch_history.back(), 450.0f);
  EXPECT_EQ(d.pitch_history.front(), 440.0f);
  EXPECT_FALSE(tonality(1.0f, 520.0f));  // too far off the history
  EXPECT_FALSE(tonality(0.00005f, 440.0f));  // history untouched
  EXPECT_EQ(d.pitch_history.back(), 520.0f);
}

// ---------------------------------------------------------------------------
// Smoothing

TEST(PitchDetectorSmoothing, GainsAndVelocity) {
  PitchDetector d(44100.0f);
  // Attack, or a first value: restart from the raw frequency.
  d.smooth(100.0f, attack, 1024.0f, true);
  EXPECT_EQ(d.smoothed_frequency, 100.0f);
  EXPECT_EQ(d.frequency_velocity, 0.0f);

  // Decay 0.5: gain 0.25375 both for position and velocity, no prediction.
  d.frequency_velocity = 0.01f;
  d.smooth(110.0f, {false, 0.5f}, 1024.0f, true);
  EXPECT_FLOAT_EQ(d.smoothed_frequency, 100.0f + 0.25375f * 10.0f);
  EXPECT_FLOAT_EQ(d.frequency_velocity, 0.009f + 0.25375f * 10.0f / 1024.0f);

  // Settled, velocity 0, new samples: velocity = 0.9 * error / elapsed.
  d.smoothed_frequency = 100.0f;
  d.frequency_velocity = 0.0f;
  d.smooth(102.0f, settled, 512.0f, true);
  EXPECT_FLOAT_EQ(d.smoothed_frequency, 100.0f + 0.005f * 2.0f);
  EXPECT_FLOAT_EQ(d.frequency_velocity, 0.9f * 2.0f / 512.0f);

  // Settled, velocity present: the prediction extrapolates.
  d.smoothed_frequency = 100.0f;
  d.frequency_velocity = 0.001f;
  d.smooth(102.0f, settled, 1000.0f, true);
  EXPECT_FLOAT_EQ(d.smoothed_frequency, 101.0f + 0.005f * 1.0f);
  EXPECT_FLOAT_EQ(d.frequency_velocity, 0.0009f + 0.005f * 1.0f / 1000.0f);

  // No new samples: 0.005 of the error, velocity only shrinks.
  d.smoothed_frequency = 100.0f;
  d.frequency_velocity = 0.001f;
  d.smooth(102.0f, settled, 0.0f, false);
  EXPECT_FLOAT_EQ(d.smoothed_frequency, 100.0f + 0.005f * 2.0f);
  EXPECT_FLOAT_EQ(d.frequency_velocity, 0.0009f);

  // Decay exactly 1 restarts too.
  d.smooth(300.0f, {false, 1.0f}, 1024.0f, true);
  EXPECT_EQ(d.smoothed_frequency, 300.0f);
  EXPECT_EQ(d.frequency_velocity, 0.0f);
}

// ---------------------------------------------------------------------------
// Whole passes: label, curves, failures, allocations

TEST(PitchDetectorPass, LabelOfAnAttackPassWithoutPitch) {
  // Learn this window's flux, then replay it against an average that makes
  // the novelty 2.5.
  PitchDetector probe(44100.0f);
  fill_tone(probe, 440.0);
  probe.process(8192, false);
  const float flux = probe.flux_average / probe.flux_smoothing;

  PitchDetector d(44100.0f);
  fill_tone(d, 440.0);
  d.flux_average = flux / 2.5f;
  d.onset_position = 100'000;
  d.in_onset = false;
  d.pitch_history = {100.0f, 1000.0f, 100.0f, 1000.0f};  // far from tonal
  const PassOutput out = d.process(200'000, true);
  EXPECT_EQ(out.label, "decay 1.00 novelty 2.50 tonal false");
  EXPECT_FALSE(out.pitch);
  EXPECT_EQ(d.onset_position, 200'000u);
}

TEST(PitchDetectorPass, CurvesOnlyWhenEnabled) {
  PitchDetector d(44100.0f);
  fill_tone(d, 220.0);
  const PassOutput off = d.process(8192, false);
  EXPECT_TRUE(off.label.empty());
  EXPECT_TRUE(off.series.empty());
  ASSERT_TRUE(off.pitch);

  PitchDetector e(44100.0f);
  fill_tone(e, 220.0);
  e.harmonic_sum[5000] = 9.0f;  // older value outside the range
  const PassOutput on = e.process(8192, true);
  ASSERT_TRUE(on.pitch);
  EXPECT_EQ(*on.pitch, *off.pitch);
  EXPECT_EQ(on.label, "decay 1.00 novelty 1.00 tonal true");  // first pass: no onset
  ASSERT_EQ(on.series.size(), 5u);
  const char* names[] = {"Spectrum", "Processed Spectrum", "Harmonic Sum Max", "Harmonic Sum Max Sub", "Harmonic Sum"};
  const size_t sizes[] = {8193, 8193, 2, 2, 8193};
  for (size_t s = 0; s < 5; ++s) {
    EXPECT_EQ(on.series[s].name, names[s]);
    EXPECT_EQ(on.series[s].points.size(), sizes[s]) << names[s];
  }
  const auto& spectrum = on.series[0].points;
  const float scale = 1.0f / std::log(8194.0f);
  EXPECT_EQ(spectrum[0].first, 0.0f);
  EXPECT_EQ(spectrum[1].first, 0.0f);
  EXPECT_EQ(spectrum[8192].first, std::log(8192.0f) * scale);
  EXPECT_LT(spectrum[8192].first, 1.0f);
  EXPECT_EQ(spectrum[100].second, std::log(e.power[100] * 10.0f + 1.0f) * 0.05f);

  // 220 Hz is bin 81.7: the markers sit at the peak bin.
  const auto& marker = on.series[2].points;
  EXPECT_EQ(marker[0].first, std::log(82.0f) * scale);
  EXPECT_EQ(marker[0].second, 0.0f);
  EXPECT_EQ(marker[1].second, 1.0f);

  const auto& sum = on.series[4].points;
  for (size_t i = 1; i < 8; ++i) EXPECT_LT(sum[i].first, 0.0f);
  EXPECT_EQ(sum[8].first, 0.0f);
  EXPECT_EQ(sum[5000].second, 0.0f);
  EXPECT_EQ(sum[3158].second, 0.0f);  // hi excluded
  const size_t peak = 82 * 8;
  float top = 0.0f;
  for (size_t i = peak; i < peak + 8; ++i) top = std::max(top, sum[i].second);
  EXPECT_GT(top, 0.0f);
}

TEST(PitchDetectorPass, SilenceGivesNoPitchAndNoOnset) {
  PitchDetector d(48000.0f);
  PassOutput out;
  for (uint64_t now = 1024; now <= 65536; now += 1024) {
    std::fill(d.buffer.begin(), d.buffer.begin() + 8192, 0.0f);
    out = d.process(now, true);
    EXPECT_FALSE(out.pitch) << now;
  }
  EXPECT_EQ(d.onset_position, 0u);
  EXPECT_EQ(out.label, "decay 0.00 novelty 0.00 tonal false");
}

// The first pass of a run over a ring holding one push and zeros: the log
// parabola, nearly flat where the peak search stopped on a slope, can put
// the frequency far below the lowest one searched, even below zero. Such a
// pass is tonal but publishes nothing; its state stays as computed.
TEST(PitchDetectorPass, FirstPassOfOnePushPublishesNothingBelow28Hz) {
  struct Case {
    double f;
    int harmonics;
    double phase;
    size_t pushed;
    bool fading;
  };
  const Case cases[] = {
      {33.36902, 3, 3.174313, 1024, false},  // 17 Hz
      {199.235711, 1, 3.29574, 256, true},   // -22 Hz
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.f);
    PitchDetector d(48000.0f);
    for (size_t i = 0; i < c.pushed; ++i) {
      double v = 0.0;
      for (int h = 1; h <= c.harmonics; ++h)
        v += std::sin(2.0 * std::numbers::pi * c.f * h * i / 48000.0 + c.phase * h) / h;
      if (c.fading) v *= std::exp(-static_cast<double>(i) / 200.0);
      d.buffer[8192 - c.pushed + i] = static_cast<float>(0.3 * v);
    }
    const auto out = d.process(c.pushed, true);
    EXPECT_NE(out.label.find("tonal true"), std::string::npos) << out.label;
    EXPECT_LT(d.smoothed_frequency, 28.0f);
    EXPECT_FALSE(out.pitch) << *out.pitch;
  }
}

TEST(PitchDetectorPass, TransformSizeMismatchFails) {
  PitchDetector d(44100.0f);
  d.buffer.resize(8192);
  try {
    d.process(1024, false);
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "fft to succeed");
  }
  PitchDetector w(44100.0f);
  w.window_length = 20000;  // longer than the buffer
  EXPECT_THROW(w.process(1024, false), std::logic_error);
}

TEST(PitchDetectorPass, AllocatesOnlyWhatItPublishes) {
  PitchDetector d(44100.0f);
  uint64_t now = 0;
  const auto next = [&](bool enabled) {
    fill_tone(d, 330.0 + static_cast<double>(now % 7));
    now += 1024;
    return d.process(now, enabled);
  };
  for (int i = 0; i < 12; ++i) next(false);  // history full
  {
    varnel::test::AllocationCounter counter;
    for (int i = 0; i < 40; ++i) {
      const PassOutput out = next(false);
      ASSERT_TRUE(out.pitch);
    }
    EXPECT_EQ(counter.count(), 0u);
  }
  varnel::test::AllocationCounter counter;
  const PassOutput out = next(true);
  // One block per published list and per text too long to sit inline.
  const size_t inline_text = std::string().capacity();
  size_t published = 1 + (out.label.size() > inline_text);
  for (const Series& s : out.series) published += 1 + (s.name.size() > inline_text);
  EXPECT_EQ(counter.count(), published);
}
