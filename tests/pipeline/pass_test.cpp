/*
 * Tests a single analysis pass and the pipeline loop against a WatchedDetector, which records each
 * call's time, flag and window and then zeroes the window. Shared bundles the ring, flags, slots
 * and repaint counter a pass reads and publishes to, so each test can write samples, run a pass
 * and inspect what was published. The Pass tests check that the ring is copied oldest first, when
 * a waveform snapshot is taken and kept, and that every pass publishes and repaints. PipelineLoop
 * runs the loop on the test thread and feeds it one message at a time through the repaint
 * callback.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <vector>

#include "audio/sink/ring_buffer_sink.h"
#include "pipeline/pipeline.h"

using namespace varnel;
using namespace varnel::pipeline;
using platform::sync::bounded_channel;

namespace {

struct Call {
  uint64_t now;
  bool analysis_enabled;
  std::vector<float> window;
};

// A detector whose passes can be watched. Like the real one it works on the
// window in place, so a snapshot taken after it would show its traces.
struct WatchedDetector {
  // Filled with -1 so any value past window_length that is still -1 shows the pass wrote only the
  // window; 8192 of 16384 matches the real detector.
  std::vector<float> buffer = std::vector<float>(16384, -1.0f);
  size_t window_length = 8192;
  float sample_rate = 44100.0f;
  std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();

  pitch_detector::PassOutput process(uint64_t now, bool analysis_enabled) {
    auto window = std::span(buffer).first(window_length);
    calls->push_back({now, analysis_enabled, {window.begin(), window.end()}});
    // Zeroing lets a snapshot taken after processing be told apart from one taken before it.
    std::fill(window.begin(), window.end(), 0.0f);
    pitch_detector::PassOutput out;
    // The pitch is the call count, so each published result shows which pass made it: 1, 2, 3 and
    // so on.
    out.pitch = static_cast<float>(calls->size());
    out.label = analysis_enabled ? "on" : "off";
    if (analysis_enabled) out.series = {Series{{{0.0f, 1.0f}}, "Spectrum"}};
    return out;
  }
};
static_assert(Detector<WatchedDetector>);
static_assert(Detector<pitch_detector::PitchDetector>);

// Consecutive values make positions in the ring readable, e.g. ramp(3, 1.0f) is {1, 2, 3}.
std::vector<float> ramp(size_t n, float start) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), start);
  return v;
}

struct Shared {
  WatchedDetector detector;
  SharedFlag analysis_enabled = make_shared_flag(false);
  SharedFlag waveform_wanted = make_shared_flag(false);
  audio::ringbuffer::SharedRingBuffer ring = audio::ringbuffer::make_shared_ring(8192);
  AnalysisSlot analysis_slot = make_analysis_slot();
  WaveformSlot waveform_slot = make_waveform_slot();
  std::shared_ptr<int> repaints = std::make_shared<int>(0);
  // The counter is captured by value, so the callback does not depend on where Shared lives once
  // its detector has been moved out.
  RepaintCallback repaint = make_repaint_callback([r = repaints] { ++*r; });

  void pass() {
    run_pass(detector, analysis_enabled, ring, analysis_slot, waveform_slot, waveform_wanted,
             repaint);
  }
  void write(size_t n, float start) { ring->lock()->write(ramp(n, start)); }
  std::shared_ptr<const AnalysisResult> result() { return *analysis_slot->lock(); }
  std::shared_ptr<const WaveformSnapshot> snapshot() {
    auto slot = waveform_slot->lock();
    // An empty optional means no snapshot was ever stored; it is reported as nullptr.
    return slot->has_value() ? **slot : nullptr;
  }
};

}  // namespace

TEST(SharedState, StartsEmpty) {
  auto result = *make_analysis_slot()->lock();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->label, "");
  EXPECT_TRUE(result->series.empty());
  EXPECT_EQ(result->pitch, std::nullopt);
  EXPECT_FALSE(make_waveform_slot()->lock()->has_value());
  EXPECT_FALSE(make_shared_flag()->load());
  (*make_repaint_callback()->lock())();  // a default callback does nothing
  (*make_repaint_callback(nullptr)->lock())();
}

TEST(Pass, CopiesTheRingOldestFirstAndSnapshotsTheRawOldestHalf) {
  struct Case {
    const char* name;
    size_t written;
  } cases[] = {{"before a full window: zeros first", 100}, {"wrapped ring", 10000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shared run;
    run.waveform_wanted->store(true);
    run.write(c.written, 1.0f);
    run.pass();

    // The window as the ring holds it, oldest first; the rest of the buffer untouched.
    std::vector<float> all(8192, 0.0f);
    auto samples = ramp(c.written, 1.0f);
    all.insert(all.end(), samples.begin(), samples.end());
    std::vector<float> window(all.end() - 8192, all.end());
    ASSERT_EQ(run.detector.calls->size(), 1u);
    EXPECT_EQ(run.detector.calls->at(0).window, window);
    // now is the total number of samples written to the ring.
    EXPECT_EQ(run.detector.calls->at(0).now, c.written);
    // Index 8192 is the first element past the window.
    EXPECT_EQ(run.detector.buffer[8192], -1.0f);

    // Taken before the detector worked on the window.
    auto snapshot = run.snapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_TRUE(std::equal(snapshot->samples.begin(), snapshot->samples.end(), window.begin()));
    EXPECT_EQ(snapshot->position, c.written);
    EXPECT_EQ(snapshot->sample_rate, 44100.0f);
  }
}

TEST(Pass, WithoutNewSamplesStillPublishesAndRepaints) {
  Shared run;
  run.write(3000, 1.0f);
  run.pass();
  auto first = run.result();
  run.pass();  // a wake-up that announced samples the previous pass already took
  auto second = run.result();
  ASSERT_EQ(run.detector.calls->size(), 2u);
  EXPECT_EQ(run.detector.calls->at(1).now, run.detector.calls->at(0).now);
  EXPECT_EQ(run.detector.calls->at(1).window, run.detector.calls->at(0).window);
  // A fresh result object is published even though the input did not change; its pitch 2 is the
  // second call.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->pitch, 2.0f);
  EXPECT_EQ(*run.repaints, 2);
}

TEST(Pass, SnapshotIsKeptWhileNoneIsWanted) {
  Shared run;
  run.pass();
  EXPECT_EQ(run.snapshot(), nullptr);  // never wanted: the slot stays empty
  run.waveform_wanted->store(true);
  run.write(500, 1.0f);
  run.pass();
  auto kept = run.snapshot();
  run.waveform_wanted->store(false);
  run.write(500, 1000.0f);
  run.pass();
  // With the snapshot no longer wanted, the old one stays, still at position 500 although 1000
  // samples have now been written.
  EXPECT_EQ(run.snapshot(), kept);
  EXPECT_EQ(kept->position, 500u);
  EXPECT_EQ(run.detector.calls->back().now, 1000u);  // the analysis itself went on
}

TEST(Pass, PublishesWhatTheDetectorReturnsForTheFlagOfItsStart) {
  Shared run;
  const bool flags[] = {false, true, true, false};
  for (bool flag : flags) {
    run.analysis_enabled->store(flag);
    run.pass();
    auto result = run.result();
    EXPECT_EQ(run.detector.calls->back().analysis_enabled, flag);
    EXPECT_EQ(result->label, flag ? "on" : "off");
    EXPECT_EQ(result->series.size(), flag ? 1u : 0u);
    EXPECT_EQ(result->pitch, static_cast<float>(run.detector.calls->size()));
  }
}

TEST(Pass, FillsTheRealDetectorsWindow) {
  // The detector of a run as the tuner makes it: window 8192 of a 16384 buffer.
  Shared run;
  // The pass reads the snapshot's sample rate from this detector, not from Shared's
  // WatchedDetector.
  pitch_detector::PitchDetector detector(48000.0f);
  run.waveform_wanted->store(true);
  run.write(8192, 1.0f);
  run_pass(detector, run.analysis_enabled, run.ring, run.analysis_slot, run.waveform_slot,
           run.waveform_wanted, run.repaint);
  EXPECT_EQ(run.snapshot()->sample_rate, 48000.0f);
  // Exactly 8192 samples were written, so the window is the whole ramp 1..8192 with nothing older.
  EXPECT_EQ(run.snapshot()->samples[0], 1.0f);
  EXPECT_EQ(*run.repaints, 1);
}

TEST(PipelineLoop, PassesOnWakeUpsAndEndsOnStopOrWhenEverySenderIsGone) {
  struct Case {
    const char* name;
    std::vector<bool> messages;
    // In these cases true stops the loop and false only wakes it for a pass; close drops the last
    // sender once every message has been sent.
    bool close;
    size_t passes;
  } cases[] = {
      {"stop", {false, true}, false, 1},
      {"stop first", {true, false}, false, 0},
      {"every sender gone", {false}, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Shared run;
    auto calls = run.detector.calls;
    auto [tx, rx] = bounded_channel<bool>();
    // The slot holds one message: the first goes in now, each further one
    // from the repaint callback of the pass before it.
    std::vector<bool> rest(c.messages.begin() + 1, c.messages.end());
    auto sender = std::make_shared<std::optional<platform::sync::BoundedSender<bool>>>(tx);
    ASSERT_EQ(tx.try_send(c.messages[0]), platform::sync::TrySendResult::Sent);
    { auto drop = std::move(tx); }
    auto next = std::make_shared<size_t>(0);
    *run.repaint->lock() = [&, sender, next] {
      if (*next < rest.size()) (void)(*sender)->try_send(rest[(*next)++]);
      if (*next == rest.size() && c.close) sender->reset();
    };
    // With one message and close set, the sender goes before the loop starts; the queued false
    // still gives its pass before the loop sees the disconnection.
    if (rest.empty() && c.close) sender->reset();
    // The loop returns only on a stop message or once every sender is gone; a case with neither
    // would hang here.
    pipeline_loop(std::move(rx), run.analysis_enabled, run.ring,
                  std::make_unique<WatchedDetector>(std::move(run.detector)), run.analysis_slot,
                  run.waveform_slot, run.waveform_wanted, run.repaint);
    // calls was taken out beforehand because the detector itself was moved into the loop.
    EXPECT_EQ(calls->size(), c.passes);
  }
}
