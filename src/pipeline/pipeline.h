#pragma once
// The analysis thread, "Pitch Detector": it sleeps until the ring's writer
// announces new samples on the control channel, copies the whole ring into
// the detector's window, publishes a waveform snapshot while a scope view
// wants one, runs one detector pass, publishes the result and asks the
// window to repaint. `Pipeline` is its handle: stopping it sends the stop
// message and joins the thread.
//
// The control channel carries false for "new samples" and true for "stop";
// its single slot folds any number of wake-ups between two passes into one
// further pass.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "audio/ringbuffer/ring_buffer.h"
#include "pipeline/analysis_result.h"
#include "pipeline/shared_state.h"
#include "pitch_detector/pitch_detector.h"
#include "platform/error/error.h"
#include "platform/sync/bounded_channel.h"

namespace varnel::pipeline {

// What the analysis thread needs of a detector: `PitchDetector`, or a
// stand-in whose passes a test can watch.
template <typename D>
concept Detector = requires(D& d, uint64_t now, bool analysis_enabled) {
  { d.process(now, analysis_enabled) } -> std::same_as<pitch_detector::PassOutput>;
  std::span<float>(d.buffer);
  { d.window_length } -> std::convertible_to<size_t>;
  { d.sample_rate } -> std::convertible_to<float>;
};

// One pass, in this order, each lock released before the next is taken.
// Nothing here fails on any signal; the throws are broken invariants (sizes
// are fixed when the run is set up).
template <Detector D>
void run_pass(D& detector, const SharedFlag& analysis_enabled,
              const audio::ringbuffer::SharedRingBuffer& ring, const AnalysisSlot& analysis_slot,
              const WaveformSlot& waveform_slot, const SharedFlag& waveform_wanted,
              const RepaintCallback& repaint_callback) {
  // Read once: it governs the label and the curves of the whole pass.
  const bool enabled = analysis_enabled->load();

  std::span<float> buffer(detector.buffer);
  if (buffer.size() < detector.window_length) {
    throw std::logic_error("analysis buffer to hold the window");
  }
  std::span<float> window = buffer.first(detector.window_length);
  uint64_t now;
  {
    auto locked = ring->lock();
    now = locked->read_into(window);  // oldest first; `total` in the same lock
  }

  if (waveform_wanted->load()) {
    if (window.size() < kWaveformLength) throw std::logic_error("window to hold a waveform snapshot");
    auto snapshot = std::make_shared<WaveformSnapshot>();
    std::copy_n(window.begin(), kWaveformLength, snapshot->samples.begin());
    snapshot->position = now;
    snapshot->sample_rate = detector.sample_rate;
    std::optional<std::shared_ptr<const WaveformSnapshot>> previous(std::move(snapshot));
    {
      auto slot = waveform_slot->lock();
      slot->swap(previous);
    }
    // The previous snapshot is let go outside the lock.
  }

  pitch_detector::PassOutput out = detector.process(now, enabled);

  std::shared_ptr<const AnalysisResult> result = std::make_shared<AnalysisResult>(
      AnalysisResult{std::move(out.label), std::move(out.series), out.pitch});
  {
    auto slot = analysis_slot->lock();
    slot->swap(result);  // the GUI may still hold the previous one
  }

  auto repaint = repaint_callback->lock();
  (*repaint)();
}

// The receive loop. Owns everything it is given; all of it is released when
// the loop returns (a stop, or every sender gone) or a pass fails.
template <Detector D>
void pipeline_loop(platform::sync::BoundedReceiver<bool> receiver, SharedFlag analysis_enabled,
                   audio::ringbuffer::SharedRingBuffer ring, std::unique_ptr<D> detector,
                   AnalysisSlot analysis_slot, WaveformSlot waveform_slot,
                   SharedFlag waveform_wanted, RepaintCallback repaint_callback) {
  while (receiver.recv() == std::optional<bool>(false)) {
    run_pass(*detector, analysis_enabled, ring, analysis_slot, waveform_slot, waveform_wanted,
             repaint_callback);
  }
}

namespace detail {

// The work handed to the new thread, so that creating and naming it is not
// a template.
struct ThreadBody {
  virtual ~ThreadBody() = default;
  virtual void run() = 0;
};

template <Detector D>
struct LoopBody final : ThreadBody {
  LoopBody(platform::sync::BoundedReceiver<bool> rx, SharedFlag enabled,
           audio::ringbuffer::SharedRingBuffer r, std::unique_ptr<D> d, AnalysisSlot a,
           WaveformSlot w, SharedFlag wanted, RepaintCallback cb)
      : receiver(std::move(rx)), analysis_enabled(std::move(enabled)), ring(std::move(r)),
        detector(std::move(d)), analysis_slot(std::move(a)), waveform_slot(std::move(w)),
        waveform_wanted(std::move(wanted)), repaint_callback(std::move(cb)) {}

  void run() override {
    pipeline_loop(std::move(receiver), std::move(analysis_enabled), std::move(ring),
                  std::move(detector), std::move(analysis_slot), std::move(waveform_slot),
                  std::move(waveform_wanted), std::move(repaint_callback));
  }

  platform::sync::BoundedReceiver<bool> receiver;
  SharedFlag analysis_enabled;
  audio::ringbuffer::SharedRingBuffer ring;
  std::unique_ptr<D> detector;
  AnalysisSlot analysis_slot;
  WaveformSlot waveform_slot;
  SharedFlag waveform_wanted;
  RepaintCallback repaint_callback;
};

// Written by the thread as it ends, read after the join.
struct ThreadOutcome {
  std::optional<std::string> failure;
};

}  // namespace detail

class Pipeline {
 public:
  // Starts "Pitch Detector" (default stack) with the receiver, the detector
  // and the shared references; `sender` becomes the handle's stop sender.
  // Fails with the system's error text when the thread cannot be created.
  template <Detector D>
  static platform::Result<Pipeline> create(
      platform::sync::BoundedReceiver<bool> receiver, SharedFlag analysis_enabled,
      audio::ringbuffer::SharedRingBuffer ring, std::unique_ptr<D> detector,
      AnalysisSlot analysis_slot, WaveformSlot waveform_slot, SharedFlag waveform_wanted,
      RepaintCallback repaint_callback, platform::sync::BoundedSender<bool> sender) {
    return spawn(std::make_unique<detail::LoopBody<D>>(
                     std::move(receiver), std::move(analysis_enabled), std::move(ring),
                     std::move(detector), std::move(analysis_slot), std::move(waveform_slot),
                     std::move(waveform_wanted), std::move(repaint_callback)),
                 std::move(sender));
  }

  template <Detector D>
    requires std::move_constructible<D>
  static platform::Result<Pipeline> create(
      platform::sync::BoundedReceiver<bool> receiver, SharedFlag analysis_enabled,
      audio::ringbuffer::SharedRingBuffer ring, D detector, AnalysisSlot analysis_slot,
      WaveformSlot waveform_slot, SharedFlag waveform_wanted, RepaintCallback repaint_callback,
      platform::sync::BoundedSender<bool> sender) {
    return create(std::move(receiver), std::move(analysis_enabled), std::move(ring),
                  std::make_unique<D>(std::move(detector)), std::move(analysis_slot),
                  std::move(waveform_slot), std::move(waveform_wanted),
                  std::move(repaint_callback), std::move(sender));
  }

  Pipeline(Pipeline&&) noexcept = default;
  // Stops the thread this handle held (as the destructor does) first.
  Pipeline& operator=(Pipeline&& other) noexcept;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Sends stop (waiting for room behind a pending wake-up; logs "could not
  // send control message SendError { .. }" when the thread is already gone),
  // then joins. Throws platform::Failure "thread to stop" when the thread had
  // failed, and "drop to be called at most once" on a second call. The tuner
  // calls this, so that a failed thread ends the program through the
  // dirty-exit guard.
  void stop();

  // Runs the stop steps if stop() was not called. A destructor cannot throw:
  // a failed thread is logged here ("thread to stop") instead.
  ~Pipeline();

 private:
  Pipeline(std::thread thread, platform::sync::BoundedSender<bool> control,
           std::shared_ptr<detail::ThreadOutcome> outcome);

  static platform::Result<Pipeline> spawn(std::unique_ptr<detail::ThreadBody> body,
                                          platform::sync::BoundedSender<bool> control);

  // The stop steps; the failure text when they fail.
  std::optional<std::string> stop_steps();
  void stop_quietly() noexcept;

  std::thread thread_;  // joinable from creation until a stop takes it
  std::optional<platform::sync::BoundedSender<bool>> control_;
  std::shared_ptr<detail::ThreadOutcome> outcome_;
};

}  // namespace varnel::pipeline
