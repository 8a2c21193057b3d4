// Generated tones through the ring-buffer sink and the real "Pitch Detector"
// thread. Each 1024-sample push waits for its pass, so the passes are the
// ones the thread makes at real pace, only sooner.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <vector>

#include "audio/sink/ring_buffer_sink.h"
#include "pipeline/pipeline.h"

using namespace varnel;
using namespace varnel::pipeline;
using namespace std::chrono_literals;

namespace {

constexpr size_t kBlock = 1024;

// Each instance has its own ring, slot and pass counter, so every test case starts from a detector
// that has seen no samples.
class Detection {
 public:
  explicit Detection(float rate) : rate_(rate) {
    auto [tx, rx] = platform::sync::bounded_channel<bool>();
    // The sink is given tx before tx is moved into create, so pushes and the pipeline use one
    // channel.
    sink_.emplace(ring_, tx);
    auto created = Pipeline::create(std::move(rx), analysis_enabled, ring_,
                                    pitch_detector::PitchDetector(rate), slot_, make_waveform_slot(),
                                    make_shared_flag(false), repaint_, std::move(tx));
    // A pipeline that cannot be created ends the test through the exception instead of leaving the
    // optional empty.
    if (!created.ok()) throw std::runtime_error(created.error().message());
    pipeline_.emplace(std::move(created).value());
  }
  ~Detection() {
    // The sink goes first, so nothing can push while the pipeline is being stopped.
    sink_.reset();
    pipeline_.reset();  // joins; a failed thread has already failed the test by a timeout
  }

  // `harmonics` partials of amplitude 1/h over the fundamental, for
  // `seconds`, one pass per push; returns the result after the last one.
  std::shared_ptr<const AnalysisResult> play(double frequency, int harmonics, double seconds) {
    // Durations are rounded down to whole blocks: 2 s at 48000 Hz is 93.75 blocks, so 93 pushes;
    // at 44100 Hz, 86.
    const size_t blocks = static_cast<size_t>(seconds * rate_ / kBlock);
    std::vector<float> block(kBlock);
    for (size_t b = 0; b < blocks; ++b) {
      // sample_ carries over between calls, so consecutive play() calls continue one time axis
      // instead of restarting at t = 0.
      for (size_t i = 0; i < kBlock; ++i, ++sample_) {
        double t = static_cast<double>(sample_) / rate_, v = 0.0;
        // With harmonics 0 this loop does nothing and the block is silence.
        for (int h = 1; h <= harmonics; ++h) {
          v += std::sin(2.0 * std::numbers::pi * frequency * h * t) / h;
        }
        // For six partials the sum is at most 1 + 1/2 + ... + 1/6 = 2.45; times 0.4 that is 0.98,
        // below full scale.
        block[i] = static_cast<float>(0.4 * v);
      }
      push_and_wait(block);
    }
    return *slot_->lock();
  }

  SharedFlag analysis_enabled = make_shared_flag(false);

 private:
  void push_and_wait(const std::vector<float>& block) {
    std::unique_lock lock(m_);
    // The target is taken before the push, so a pass that ends before the wait begins still counts
    // and the wait does not look for one that never comes.
    const int target = passes_ + 1;
    lock.unlock();
    sink_->push(block);
    lock.lock();
    // A stuck or failed thread turns into a thrown error after 20 s instead of a hang.
    if (!cv_.wait_for(lock, 20s, [&] { return passes_ >= target; })) {
      throw std::runtime_error("no pass after a push");
    }
  }

  float rate_;
  uint64_t sample_ = 0;
  audio::ringbuffer::SharedRingBuffer ring_ = audio::ringbuffer::make_shared_ring(8192);
  AnalysisSlot slot_ = make_analysis_slot();
  std::mutex m_;
  std::condition_variable cv_;
  int passes_ = 0;
  // Runs on the pipeline thread after each pass; counting under m_ and notifying is what releases
  // push_and_wait.
  RepaintCallback repaint_ = make_repaint_callback([this] {
    std::lock_guard lock(m_);
    ++passes_;
    cv_.notify_all();
  });
  std::optional<audio::sink::RingBufferSink> sink_;
  std::optional<Pipeline> pipeline_;
};

// For example 441 Hz against 440 Hz is 1200 * log2(1.00227), about 3.9 cents, which fails the
// 1-cent checks.
double cents(float measured, double expected) { return 1200.0 * std::log2(measured / expected); }

}  // namespace

TEST(Detection, SettledTonesArePublishedWithinOneCent) {
  struct Tone {
    const char* name;
    double frequency;
    int harmonics;
  } tones[] = {{"A4 sine", 440.0, 1}, {"E1 harmonic tone", 41.2034, 6}, {"B5 sine", 987.767, 1}};
  for (float rate : {44100.0f, 48000.0f}) {
    for (const auto& tone : tones) {
      SCOPED_TRACE(testing::Message() << tone.name << " at " << rate);
      Detection detection(rate);
      // analysis_enabled stays false here, so the result must carry neither label nor curves.
      auto result = detection.play(tone.frequency, tone.harmonics, 2.0);
      ASSERT_TRUE(result->pitch.has_value());
      EXPECT_LT(std::abs(cents(*result->pitch, tone.frequency)), 1.0) << *result->pitch;
      EXPECT_TRUE(result->label.empty());
      EXPECT_TRUE(result->series.empty());
    }
  }
}

TEST(Detection, SilencePublishesNoPitch) {
  for (float rate : {44100.0f, 48000.0f}) {
    SCOPED_TRACE(rate);
    Detection detection(rate);
    EXPECT_FALSE(detection.play(440.0, 0, 1.0)->pitch.has_value());  // no partials: zeros
    detection.play(440.0, 1, 1.0);
    // One second is far more than the 8192-sample ring, so the window holds only zeros again.
    EXPECT_FALSE(detection.play(440.0, 0, 1.0)->pitch.has_value());  // after a tone
  }
}

TEST(Detection, CurvesAndLabelOnlyWhileTheAnalysisViewIsOn) {
  Detection detection(48000.0f);
  // The tone settles with the view off before the flag is switched on.
  detection.play(220.0, 3, 1.5);
  detection.analysis_enabled->store(true);
  // At 48000 Hz, 0.03 s is 1.4 blocks, so exactly one pass runs with the flag on.
  auto on = detection.play(220.0, 3, 0.03);
  // rfind with position 0 only matches at the start, so this checks the prefix.
  EXPECT_EQ(on->label.rfind("decay ", 0), 0u) << on->label;
  std::vector<std::string> names;
  for (const auto& s : on->series) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Spectrum", "Processed Spectrum", "Harmonic Sum Max",
                                             "Harmonic Sum Max Sub", "Harmonic Sum"}));
  detection.analysis_enabled->store(false);
  auto off = detection.play(220.0, 3, 0.03);
  EXPECT_TRUE(off->label.empty());
  EXPECT_TRUE(off->series.empty());
  ASSERT_TRUE(on->pitch && off->pitch);  // the pitch does not depend on the view
  EXPECT_LT(std::abs(cents(*off->pitch, 220.0)), 1.0);
}
