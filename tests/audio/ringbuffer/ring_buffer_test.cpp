/*
 * Tests the fixed-capacity float ring: a fresh ring reads all zeros with a total of 0, and each
 * write moves the position and adds every offered sample to the total. Read oldest first, the
 * content always equals the newest `capacity` samples of a zero history followed by everything
 * written.
 */
#include "audio/ringbuffer/ring_buffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using varnel::audio::ringbuffer::RingBuffer;

namespace {

std::vector<float> ramp(size_t n, float start = 1.0f) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), start);
  return v;
}

std::vector<float> content(const RingBuffer& ring) {
  std::vector<float> out(ring.capacity());
  ring.read_into(out);
  return out;
}

}  // namespace

TEST(RingBuffer, NewRingReadsZerosAndTotalZero) {
  RingBuffer ring(8192);
  // The window starts at 7.0, so any slot that read_into left untouched would fail the zero check.
  std::vector<float> window(8192, 7.0f);
  EXPECT_EQ(ring.read_into(window), 0u);
  EXPECT_EQ(window, std::vector<float>(8192, 0.0f));
}

TEST(RingBuffer, WritesPositionAndWrap) {
  struct Case {
    const char* name;
    size_t capacity, before, len;
    size_t position;
  } cases[] = {
      {"empty write", 8, 3, 0, 3},
      {"ends exactly at the end", 8, 3, 5, 0},
      {"wraps", 8, 6, 5, 3},
      {"exactly capacity keeps position", 8, 3, 8, 3},
      {"oversize keeps position", 8192, 100, 10000, 100},
  };
  // A write of `capacity` samples or more leaves the position where it was: 100 then 10000 into
  // 8192 stays at 100, not 10100 mod 8192.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RingBuffer ring(c.capacity);
    auto first = ramp(c.before, 1000.0f);
    ring.write(first);
    auto second = ramp(c.len, 1.0f);
    ring.write(second);
    EXPECT_EQ(ring.position(), c.position);
    EXPECT_EQ(ring.total(), c.before + c.len);
    // Content oldest first equals the newest `capacity` samples offered.
    std::vector<float> all(c.capacity, 0.0f);
    // The leading zeros stand for a fresh ring, so a short history still yields `capacity` values.
    // For example, capacity 8 with 3 then 0 gives five zeros, then 1000, 1001, 1002.
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    std::vector<float> expect(all.end() - static_cast<std::ptrdiff_t>(c.capacity), all.end());
    EXPECT_EQ(content(ring), expect);
  }
}
