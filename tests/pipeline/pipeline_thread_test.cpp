#include <gtest/gtest.h>
#include <pthread.h>
#include <spdlog/sinks/ostream_sink.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "audio/sink/ring_buffer_sink.h"
#include "pipeline/pipeline.h"
#include "platform/error/failure.h"
#include "platform/log/log.h"

using namespace varnel;
using namespace varnel::pipeline;
using namespace std::chrono_literals;
using platform::sync::bounded_channel;
using platform::sync::BoundedSender;

namespace {

// Holds the analysis thread inside a pass until the test lets it go.
class Gate {
 public:
  void block() {
    std::unique_lock lock(m_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void wait_entered() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return entered_; });
  }
  void open() {
    std::lock_guard lock(m_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false, open_ = false;
};

// The shared state of the application and one run of the tuner, wired as
// the tuner does it: the pipeline's sender and a second one for the sink.
struct TunerRun {
  SharedFlag analysis_enabled = make_shared_flag(false);
  SharedFlag waveform_wanted = make_shared_flag(true);
  audio::ringbuffer::SharedRingBuffer ring = audio::ringbuffer::make_shared_ring(8192);
  AnalysisSlot analysis_slot = make_analysis_slot();
  WaveformSlot waveform_slot = make_waveform_slot();
  std::atomic<int> passes{0};
  std::function<void()> on_repaint = [] {};
  std::string thread_name;
  RepaintCallback repaint = make_repaint_callback([this] {
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
    ++passes;
    on_repaint();
  });
  std::optional<BoundedSender<bool>> spare;  // the sink's sender
  std::optional<Pipeline> pipeline;

  void start() {
    auto [tx, rx] = bounded_channel<bool>();
    spare = tx;
    auto created = Pipeline::create(std::move(rx), analysis_enabled, ring,
                                    pitch_detector::PitchDetector(44100.0f), analysis_slot,
                                    waveform_slot, waveform_wanted, repaint, std::move(tx));
    ASSERT_TRUE(created.ok()) << created.error().message();
    pipeline.emplace(std::move(created).value());
  }
  // Until the thread holds none of the shared state and its receiver is gone
  // (`ring_users`: the references the test itself holds to the ring).
  void wait_until_released(long ring_users) {
    auto held = [&] {
      return ring.use_count() > ring_users || analysis_slot.use_count() > 1 ||
             waveform_slot.use_count() > 1 || repaint.use_count() > 1 ||
             analysis_enabled.use_count() > 1 || waveform_wanted.use_count() > 1;
    };
    while (held()) std::this_thread::sleep_for(1ms);
    // A post may land while the receiver is still going; the stop then waits
    // for the receiver to go, just as it would behind a pending wake-up.
    while (spare->try_send(false) != platform::sync::TrySendResult::Disconnected) {
      std::this_thread::sleep_for(1ms);
    }
  }
  audio::sink::RingBufferSink sink() { return audio::sink::RingBufferSink(ring, spare); }
  uint64_t snapshot_position() {
    auto slot = waveform_slot->lock();
    return slot->has_value() ? (**slot)->position : 0;
  }
};

// Records what the pipeline target logs.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) {
    sink_->set_pattern("%l %n %v");
    platform::log::target("varnel::pipeline").sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = platform::log::target("varnel::pipeline").sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  std::string text() { return out_.str(); }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

const std::vector<float> kBlock(1024, 0.25f);

}  // namespace

TEST(PipelineThread, TenPushesDuringAPassCauseOneFurtherPass) {
  TunerRun run;
  Gate gate;
  run.on_repaint = [&] {
    if (run.passes == 1) gate.block();
  };
  run.start();
  auto sink = run.sink();
  sink.push(kBlock);
  gate.wait_entered();
  for (int i = 0; i < 10; ++i) sink.push(kBlock);
  gate.open();
  run.pipeline->stop();
  EXPECT_EQ(run.passes, 2);
  EXPECT_EQ(run.snapshot_position(), 11u * 1024);  // the further pass saw every push
  EXPECT_EQ(run.thread_name, "Pitch Detector");
}

TEST(PipelineThread, StopWaitsBehindAPendingWakeUpWhichGetsOneMorePass) {
  TunerRun run;
  Gate gate;
  run.on_repaint = [&] {
    if (run.passes == 1) gate.block();
  };
  run.start();
  auto sink = run.sink();
  sink.push(kBlock);
  gate.wait_entered();
  sink.push(kBlock);  // pending while the first pass runs
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    run.pipeline->stop();
    stopped = true;
  });
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(stopped.load());
  gate.open();
  stopper.join();
  EXPECT_EQ(run.passes, 2);
  EXPECT_EQ(run.snapshot_position(), 2u * 1024);
  sink.push(kBlock);  // the thread has ended: the post is ignored, the ring still written
  EXPECT_EQ(run.ring->lock()->total(), 3u * 1024);
}

TEST(PipelineThread, SourceFailingRightAfterCreatePassesOnlyForEarlierWakeUps) {
  for (int wake_ups : {0, 1}) {
    SCOPED_TRACE(wake_ups);
    TunerRun run;
    run.start();
    if (wake_ups) run.sink().push(kBlock);
    run.pipeline->stop();
    EXPECT_EQ(run.passes, wake_ups);
  }
}

TEST(PipelineThread, FailedThreadEndsAloneAndItsStopFails) {
  TunerRun run;
  run.on_repaint = [] { throw std::runtime_error("repaint failed"); };
  run.start();
  auto sink = run.sink();
  sink.push(kBlock);
  // The thread fails in its first pass and lets go of everything it owned.
  run.wait_until_released(2);
  EXPECT_EQ(run.passes, 1);
  sink.push(kBlock);  // the audio side carries on regardless

  LogCapture log;
  try {
    run.pipeline->stop();
    ADD_FAILURE() << "stop of a failed thread succeeded";
  } catch (const platform::Failure& failure) {
    EXPECT_STREQ(failure.what(), "thread to stop");
  }
  EXPECT_EQ(log.text(), "error varnel::pipeline could not send control message SendError { .. }\n");
  try {
    run.pipeline->stop();
    ADD_FAILURE() << "second stop succeeded";
  } catch (const platform::Failure& failure) {
    EXPECT_STREQ(failure.what(), "drop to be called at most once");
  }
}

TEST(PipelineThread, DestroyingTheHandleStopsAndOnlyLogsAFailure) {
  {
    TunerRun run;
    run.start();
    run.sink().push(kBlock);
    run.pipeline.reset();  // stop not called: the destructor stops and joins
    EXPECT_EQ(run.passes, 1);
  }
  TunerRun run;
  run.on_repaint = [] { throw std::runtime_error("repaint failed"); };
  run.start();
  run.sink().push(kBlock);
  run.wait_until_released(1);
  LogCapture log;
  run.pipeline.reset();
  EXPECT_EQ(log.text(),
            "error varnel::pipeline could not send control message SendError { .. }\n"
            "error varnel::pipeline thread to stop\n");
}
