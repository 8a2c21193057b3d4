/*
 * Keeps the newest mono samples in a fixed ring. `position_` is the slot the next write fills,
 * which holds the oldest sample or an initial zero, so `read_into` copies from it to the end and
 * then from the start, oldest first.
 */
#include "audio/ringbuffer/ring_buffer.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

namespace varnel::audio::ringbuffer {

RingBuffer::RingBuffer(size_t capacity) : buffer_(capacity, 0.0f) {}

void RingBuffer::write(std::span<const float> samples) {
  total_ += samples.size();  // unsigned: wraps at 2^64
  const size_t cap = buffer_.size();
  if (cap == 0) return;
  const size_t n = std::min(samples.size(), cap);
  std::span<const float> keep = samples.last(n);
  // Example: capacity 4, position 3, six samples offered: the newest four are kept, one lands at
  // index 3, three wrap to indices 0 to 2, and position ends at 3.
  const size_t first = std::min(n, cap - position_);
  std::copy_n(keep.begin(), first, buffer_.begin() + static_cast<std::ptrdiff_t>(position_));
  if (first < n) {
    std::copy(keep.begin() + static_cast<std::ptrdiff_t>(first), keep.end(), buffer_.begin());
    position_ = n - first;
  } else {
    position_ += first;
    if (position_ == cap) position_ = 0;
  }
}

uint64_t RingBuffer::read_into(std::span<float> window) const {
  if (window.size() < buffer_.size()) throw std::logic_error("window shorter than the ring");
  auto split = buffer_.begin() + static_cast<std::ptrdiff_t>(position_);
  auto out = std::copy(split, buffer_.end(), window.begin());
  std::copy(buffer_.begin(), split, out);
  return total_;
}

}  // namespace varnel::audio::ringbuffer
