/*
 * Tests the sink that writes each push into a shared ring and posts false on a bounded channel. A
 * wake-up still waiting absorbs the next one, an empty push still posts, and pushes neither
 * allocate nor fail after the receiver is dropped.
 */
#include "audio/sink/ring_buffer_sink.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/alloc_counter.h"

using namespace varnel::audio;
using namespace varnel::platform::sync;

TEST(RingBufferSink, EveryPushPostsAndEmptyPushKeepsTheRing) {
  auto ring = ringbuffer::make_shared_ring(8);
  auto [tx, rx] = bounded_channel<bool>();
  sink::RingBufferSink sink(ring, tx);
  std::vector<float> three{1, 2, 3};
  sink.push(three);
  sink.push(three);  // folds into the pending wake-up
  EXPECT_EQ(rx.recv(), std::optional<bool>(false));
  sink.push({});
  EXPECT_EQ(rx.recv(), std::optional<bool>(false));
  auto r = ring->lock();
  // 3 + 3 samples written and the empty push adds none; capacity 8, so the position is 6.
  EXPECT_EQ(r->total(), 6u);
  EXPECT_EQ(r->position(), 6u);
}

TEST(RingBufferSink, PushesAllocateNothingAndSurviveAGoneReader) {
  auto ring = ringbuffer::make_shared_ring(8192);
  auto [tx, rx] = bounded_channel<bool>();
  sink::RingBufferSink sink(ring, tx);
  std::vector<float> block(1024, 0.5f), big(10000, 0.25f);
  {
    varnel::test::AllocationCounter counter;
    for (int i = 0; i < 20; ++i) sink.push(block);
    // 10000 exceeds the 8192-sample ring in one push.
    sink.push(big);
    EXPECT_EQ(counter.count(), 0u);
  }
  { auto gone = std::move(rx); }
  // The receiver is gone, so the channel is disconnected; the samples are still written.
  sink.push(block);
  EXPECT_EQ(ring->lock()->total(), 20u * 1024 + 10000 + 1024);
}
