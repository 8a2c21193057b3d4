#pragma once
// The writer's handle of the ring: writes the newest samples and, after every
// push (an empty one included), wakes the analysis thread without waiting.

#include <optional>
#include <span>
#include <utility>

#include "audio/ringbuffer/ring_buffer.h"
#include "audio/sink/sink.h"
#include "platform/sync/bounded_channel.h"

namespace varnel::audio::sink {

class RingBufferSink {
 public:
  RingBufferSink(ringbuffer::SharedRingBuffer ring,
                 std::optional<platform::sync::BoundedSender<bool>> notify)
      : ring_(std::move(ring)), notify_(std::move(notify)) {}

  // Allocates nothing and never blocks beyond the ring's lock. The post
  // happens under that lock, so a woken reader always finds these samples.
  void push(std::span<const float> samples) {
    auto ring = ring_->lock();
    ring->write(samples);
    if (notify_) (void)notify_->try_send(false);  // full or closed: dropped
  }

  const ringbuffer::SharedRingBuffer& ring() const { return ring_; }

 private:
  ringbuffer::SharedRingBuffer ring_;
  std::optional<platform::sync::BoundedSender<bool>> notify_;
};

static_assert(Sink<RingBufferSink>);

}  // namespace varnel::audio::sink
