#pragma once
// The analysis end of a run as the tuner builds it: a ring of 8192 samples,
// the control channel and the real "Pitch Detector" thread over it. A live
// source pushes through make_sink(); median_pitch() reads the published
// results while the source keeps running.

#include <chrono>
#include <optional>

#include "audio/ringbuffer/ring_buffer.h"
#include "audio/sink/ring_buffer_sink.h"
#include "pipeline/pipeline.h"

namespace varnel::test {

class LiveAnalysis {
 public:
  explicit LiveAnalysis(float rate);
  ~LiveAnalysis();

  const audio::ringbuffer::SharedRingBuffer& ring() const { return ring_; }
  // A sink with a second sender of the run's control channel.
  audio::sink::RingBufferSink make_sink() const { return audio::sink::RingBufferSink(ring_, sender_); }

  // The median of the pitches published over `samples` reads of the result
  // slot, `interval` apart (a sound server may drop a few milliseconds now
  // and then; the results over such a gap are outvoted); nothing when no
  // result had a pitch.
  std::optional<float> median_pitch(int samples = 25,
                                    std::chrono::milliseconds interval = std::chrono::milliseconds(25)) const;

 private:
  audio::ringbuffer::SharedRingBuffer ring_ = audio::ringbuffer::make_shared_ring(8192);
  pipeline::AnalysisSlot slot_ = pipeline::make_analysis_slot();
  std::optional<platform::sync::BoundedSender<bool>> sender_;
  std::optional<pipeline::Pipeline> pipeline_;
};

}  // namespace varnel::test
