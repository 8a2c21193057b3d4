// Detection on generated tones, fed the way the analysis thread sees them:
// 1024-sample blocks written into the run's ring, and after each block the
// whole ring copied into the detector's window and one pass run.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "audio/ringbuffer/ring_buffer.h"
#include "pitch_detector/pitch_detector.h"

using varnel::audio::ringbuffer::RingBuffer;
using varnel::pitch_detector::PassOutput;
using varnel::pitch_detector::PitchDetector;

namespace {

constexpr size_t block = 1024;

double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

// Harmonics 1..`harmonics` with amplitudes 1/h, the fundamental present.
class Tone {
 public:
  Tone(double frequency, int harmonics, double rate) : f_(frequency), harmonics_(harmonics), rate_(rate) {}
  void fill(std::vector<float>& out, uint64_t start) const {
    for (size_t j = 0; j < out.size(); ++j) {
      const double t = static_cast<double>(start + j) / rate_;
      double v = 0.0;
      for (int h = 1; h <= harmonics_; ++h) v += std::sin(2.0 * std::numbers::pi * f_ * h * t) / h;
      out[j] = static_cast<float>(0.25 * v);
    }
  }

 private:
  double f_;
  int harmonics_;
  double rate_;
};

// Drives one detector with its ring, as the analysis thread does.
struct Analysis {
  explicit Analysis(float rate) : detector(rate), ring(detector.window_length) {}

  // Feeds `seconds` of the tone (silence without one); returns every pass's
  // pitch from `check_from` seconds on.
  std::vector<std::optional<float>> feed(const Tone* tone, double seconds, double check_from) {
    std::vector<std::optional<float>> pitches;
    std::vector<float> samples(block, 0.0f);
    const double rate = detector.sample_rate;
    const uint64_t start = ring.total();
    while (ring.total() - start < static_cast<uint64_t>(seconds * rate)) {
      if (tone) tone->fill(samples, ring.total());
      ring.write(samples);
      const uint64_t now = ring.read_into(detector.buffer);
      const PassOutput out = detector.process(now, false);
      if (static_cast<double>(now - start) >= check_from * rate) pitches.push_back(out.pitch);
    }
    return pitches;
  }

  PitchDetector detector;
  RingBuffer ring;
};

}  // namespace

TEST(PitchDetection, SettledTonesWithinOneCent) {
  const double frequencies[] = {30.0, 41.2, 55.0, 98.0, 146.83, 220.0, 329.63, 440.0, 659.26, 1000.0};
  for (float rate : {44100.0f, 48000.0f}) {
    for (int harmonics : {1, 6}) {
      for (double f : frequencies) {
        Analysis run(rate);
        const Tone tone(f, harmonics, rate);
        // Hold (8192 samples) and decay (half a second) are over by 1 s; the
        // slow tracker has settled well before 2.5 s.
        const auto pitches = run.feed(&tone, 3.0, 2.5);
        ASSERT_FALSE(pitches.empty());
        for (const auto& p : pitches) {
          ASSERT_TRUE(p) << rate << " Hz, " << harmonics << " harmonics, " << f << " Hz: no pitch";
          ASSERT_LT(std::abs(cents(*p, f)), 1.0)
              << rate << " Hz, " << harmonics << " harmonics, " << f << " Hz: got " << *p;
        }
      }
    }
  }
}

TEST(PitchDetection, SilenceGivesNoPitch) {
  for (float rate : {44100.0f, 48000.0f}) {
    Analysis run(rate);
    for (const auto& p : run.feed(nullptr, 2.0, 0.0)) EXPECT_FALSE(p) << rate;
  }
}

// A new note after a settled one is an onset: the search widens again and
// the pitch follows, also across more than the settled +-10 %.
TEST(PitchDetection, FollowsANewNote) {
  for (float rate : {44100.0f, 48000.0f}) {
    Analysis run(rate);
    const Tone a(440.0, 6, rate);
    const Tone e(329.63, 6, rate);
    run.feed(&a, 2.0, 2.0);
    const auto pitches = run.feed(&e, 3.0, 2.5);
    ASSERT_FALSE(pitches.empty());
    for (const auto& p : pitches) {
      ASSERT_TRUE(p) << rate;
      ASSERT_LT(std::abs(cents(*p, 329.63)), 1.0) << rate << ": got " << *p;
    }
    // A tone that stops leaves no pitch once the window is silent.
    const auto after = run.feed(nullptr, 1.0, 0.5);
    for (const auto& p : after) EXPECT_FALSE(p) << rate;
  }
}
