// One detector pass beside one bare 16384-point FFTW transform, in the same
// run, so that the ratios hold on whatever machine runs them.
//
//   bare transform       one r2c transform of 16384 points
//   attack pass          full range (28 to 1000 Hz), sub-harmonic checks on
//   settled pass         narrowed range around a settled 440 Hz
//   pass with curves     settled pass that also builds the label and curves
//
// Each case reports its mean time per pass; the counter "x_transform" and
// the summary printed at the end give the ratio of the median pass to the
// median bare transform.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "pitch_detector/pitch_detector.h"
#include "platform/fft/real_fft.h"

using varnel::pitch_detector::PitchDetector;
namespace fft = varnel::platform::fft;

namespace {

constexpr float rate = 44100.0f;
constexpr size_t block = 1024;

std::map<std::string, double>& timings() {
  static std::map<std::string, double> t;
  return t;
}

// A harmonic tone at 440 Hz, block by block.
struct Tone {
  uint64_t total = 0;
  std::vector<float> ring = std::vector<float>(8192, 0.0f);  // oldest first

  void advance() {
    std::copy(ring.begin() + block, ring.end(), ring.begin());
    for (size_t j = 0; j < block; ++j) {
      const double t = static_cast<double>(total + j) / rate;
      double v = 0.0;
      for (int h = 1; h <= 4; ++h) v += std::sin(2.0 * std::numbers::pi * 440.0 * h * t) / h;
      ring[ring.size() - block + j] = static_cast<float>(0.3 * v);
    }
    total += block;
  }
};

// A detector that has settled on the tone: decay 0, narrowed range.
bool settle(PitchDetector& d, Tone& tone) {
  for (int i = 0; i < 60; ++i) {
    tone.advance();
    std::copy(tone.ring.begin(), tone.ring.end(), d.buffer.begin());
    d.process(tone.total, false);
  }
  // Thousands of passes over one steady tone let the flux average fall to
  // the flux's own level, and then about every other pass counts as an
  // onset: keep the measured passes settled.
  d.novelty_threshold = std::numeric_limits<float>::infinity();
  // Past the hold and the decay: the next pass searches only around the pitch.
  return !d.in_onset && d.onset_position + d.onset_hold + d.decay_length < tone.total &&
         std::abs(d.smoothed_frequency - 440.0f) < 1.0f;
}

// The next block of the tone into the detector's window.
void next_window(PitchDetector& d, Tone& tone) {
  tone.advance();
  std::copy(tone.ring.begin(), tone.ring.end(), d.buffer.begin());
}

void record(benchmark::State& state, const std::string& name, double seconds) {
  timings()[name] = seconds;
  const auto bare = timings().find("bare transform");
  if (bare != timings().end() && name != "bare transform")
    state.counters["x_transform"] = seconds / bare->second;
}

// Times `body` alone, with manual timing so that refilling the window before
// each pass (the analysis thread's copy, not part of the pass) stays out.
template <typename Prepare, typename Body>
void timed(benchmark::State& state, const std::string& name, Prepare prepare, Body body) {
  std::vector<double> samples;
  for (auto _ : state) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    body();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  if (samples.empty()) return;
  // The median: a pass preempted by another process says nothing about it.
  std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
  record(state, name, samples[samples.size() / 2]);
}

void BM_BareTransform(benchmark::State& state) {
  fft::RealFft plan(16384);
  fft::AlignedVector<float> in(16384);
  fft::AlignedVector<fft::Complex> out(8193);
  Tone tone;
  tone.advance();
  std::copy(tone.ring.begin(), tone.ring.end(), in.begin());
  // An out-of-place real transform keeps its input, so no refill is needed.
  timed(state, "bare transform", [] {}, [&] {
    plan.forward(in, out);
    benchmark::DoNotOptimize(out.data());
  });
}

void BM_AttackPass(benchmark::State& state) {
  PitchDetector d(rate);
  Tone tone;
  if (!settle(d, tone)) state.SkipWithError("the detector did not settle");
  const auto prepare = [&] {
    next_window(d, tone);
    d.in_onset = true;
    d.onset_position = tone.total;  // inside the hold: full range, checks on
  };
  timed(state, "attack pass", prepare, [&] {
    benchmark::DoNotOptimize(d.process(tone.total, false));
  });
}

void BM_SettledPass(benchmark::State& state) {
  PitchDetector d(rate);
  Tone tone;
  if (!settle(d, tone)) state.SkipWithError("the detector did not settle");
  timed(state, "settled pass", [&] { next_window(d, tone); }, [&] {
    benchmark::DoNotOptimize(d.process(tone.total, false));
  });
}

void BM_PassWithCurves(benchmark::State& state) {
  PitchDetector d(rate);
  Tone tone;
  if (!settle(d, tone)) state.SkipWithError("the detector did not settle");
  // The previous result stays alive until the next one replaces it, as in
  // the analysis slot.
  varnel::pitch_detector::PassOutput published;
  timed(state, "pass with curves", [&] { next_window(d, tone); }, [&] {
    published = d.process(tone.total, true);
    benchmark::DoNotOptimize(published.series.data());
  });
}

}  // namespace

BENCHMARK(BM_BareTransform)->UseManualTime();
BENCHMARK(BM_AttackPass)->UseManualTime();
BENCHMARK(BM_SettledPass)->UseManualTime();
BENCHMARK(BM_PassWithCurves)->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const auto& t = timings();
  const auto bare = t.find("bare transform");
  if (bare == t.end()) return 0;
  std::printf("\nmedians\nbare transform    %8.2f us\n", bare->second * 1e6);
  for (const char* name : {"attack pass", "settled pass", "pass with curves"}) {
    const auto it = t.find(name);
    if (it == t.end()) continue;
    std::printf("%-17s %8.2f us  %5.2f x transform\n", name, it->second * 1e6, it->second / bare->second);
  }
  return 0;
}
