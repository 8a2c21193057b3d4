#pragma once
// The latest analysis window of mono samples. Writes keep the newest samples
// and overwrite the oldest; there is no read position, because the analysis
// thread always copies the whole ring.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/sync/mutex.h"

namespace varnel::audio::ringbuffer {

class RingBuffer {
 public:
  explicit RingBuffer(size_t capacity);

  // Appends samples, keeping only the newest `capacity` of them. `total`
  // counts every offered sample, also those an oversized write skips.
  void write(std::span<const float> samples);

  // Copies the content oldest first into the first `capacity` entries of
  // `window` (which must be at least that long) and returns `total`.
  uint64_t read_into(std::span<float> window) const;

  size_t capacity() const { return buffer_.size(); }
  size_t position() const { return position_; }
  uint64_t total() const { return total_; }
  const std::vector<float>& buffer() const { return buffer_; }

 private:
  std::vector<float> buffer_;
  size_t position_ = 0;
  uint64_t total_ = 0;
};

// The ring as its writer and the analysis thread share it: behind one mutex.
using SharedRingBuffer = std::shared_ptr<platform::sync::Mutex<RingBuffer>>;

inline SharedRingBuffer make_shared_ring(size_t capacity) {
  return std::make_shared<platform::sync::Mutex<RingBuffer>>(capacity);
}

}  // namespace varnel::audio::ringbuffer
