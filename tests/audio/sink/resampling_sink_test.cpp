/*
 * Tests the sink that collects pushed samples into fixed chunks, converts each complete chunk with
 * the FFT resampler and pushes the result into a RingBufferSink. The cases cover the error from
 * create, waiting for a full chunk, the converter's empty first output, growth of the output area,
 * order across arbitrary push sizes and the absence of allocation once running.
 */
#include "audio/sink/resampling_sink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/alloc_counter.h"

using namespace varnel::audio;
using namespace varnel::platform::sync;
using varnel::platform::resampler::FftResampler;

namespace {

struct Fixture {
  ringbuffer::SharedRingBuffer ring = ringbuffer::make_shared_ring(1 << 16);
  BoundedSender<bool> tx;
  BoundedReceiver<bool> rx;
  sink::ResamplingSink sink;

  // make builds its own ring and channel, replacing the member defaults, so `ring` is the one the
  // sink writes into. The defaults are 44100 to 48000 Hz with chunks of 256.
  static Fixture make(uint32_t from = 44100, uint32_t to = 48000, size_t chunk = 256) {
    auto ring = ringbuffer::make_shared_ring(1 << 16);
    auto [tx, rx] = bounded_channel<bool>();
    auto s = sink::ResamplingSink::create(sink::RingBufferSink(ring, tx), from, to, chunk);
    EXPECT_TRUE(s.ok());
    return Fixture{ring, tx, std::move(rx), std::move(s).value()};
  }
  uint64_t total() { return ring->lock()->total(); }
};

// Returns sin(0.01 * (from + i)); `from` lets consecutive calls continue one signal.
std::vector<float> ramp(size_t n, size_t from = 0) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = std::sin(0.01f * static_cast<float>(from + i));
  return x;
}

}  // namespace

TEST(ResamplingSink, CreateReturnsTheConverterError) {
  auto ring = ringbuffer::make_shared_ring(16);
  auto s = sink::ResamplingSink::create(sink::RingBufferSink(ring, std::nullopt), 0, 48000, 256);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(),
            "Input and output sample rates must both be > 0. Provided input: 0, provided output: 48000");
  // A use count of 1 shows that the failed create dropped the RingBufferSink's share of the ring.
  EXPECT_EQ(ring.use_count(), 1);  // the given sink was released
}

TEST(ResamplingSink, ShortPushesWaitAndStillNotify) {
  auto f = Fixture::make();
  EXPECT_EQ(f.sink.output().size(), 1280u);
  f.sink.push(ramp(100));
  EXPECT_EQ(f.sink.pending().size(), 100u);
  EXPECT_EQ(f.total(), 0u);
  EXPECT_EQ(f.rx.recv(), std::optional<bool>(false));  // an empty push still wakes
  // 156 complete the chunk; the first conversion holds all 256 (H < Bi).
  f.sink.push(ramp(200));
  EXPECT_EQ(f.sink.pending().size(), 44u);
  EXPECT_EQ(f.sink.resampler().held(), 256u);
  EXPECT_EQ(f.total(), 0u);
  f.sink.push(ramp(212));  // completes the second chunk: 320 out
  EXPECT_EQ(f.sink.pending().size(), 0u);
  EXPECT_EQ(f.total(), 320u);
}

TEST(ResamplingSink, OneChunkPerPushFollowsTheBlocks) {
  auto f = Fixture::make();
  // The first chunk gives nothing and the eighth gives nothing again, so output follows the
  // converter's blocks rather than a fixed 320 per push: 8 × 256 in, 1920 out.
  const std::vector<uint64_t> counts{0, 320, 320, 320, 320, 320, 320, 0};
  uint64_t expected = 0;
  for (size_t i = 0; i < counts.size(); ++i) {
    f.sink.push(ramp(256));
    expected += counts[i];
    EXPECT_EQ(f.total(), expected) << i;
  }
}

TEST(ResamplingSink, OutputGrowsOnlyWhenOnePushNeedsIt) {
  auto f = Fixture::make();
  // 960 fits the initial 1280-sample output area, so it stays at 1280.
  f.sink.push(ramp(1024));  // four conversions: 0 + 3 x 320
  EXPECT_EQ(f.total(), 960u);
  EXPECT_EQ(f.sink.output().size(), 1280u);

  auto g = Fixture::make();
  // 1600 samples from one push exceed 1280, so the area grows to 1600 and keeps that size for the
  // later, smaller push.
  g.sink.push(ramp(1536));  // six conversions: 0 + 5 x 320
  EXPECT_EQ(g.total(), 1600u);
  EXPECT_EQ(g.sink.output().size(), 1600u);
  g.sink.push(ramp(256));
  EXPECT_EQ(g.sink.output().size(), 1600u);
}

// However the samples are cut into pushes, the ring receives exactly what the
// converter makes of the stream chunk by chunk, in order.
TEST(ResamplingSink, OrderIsKeptAcrossAnyPushSizes) {
  auto f = Fixture::make(48000, 44100);
  auto input = ramp(256 * 40);
  // The sizes include 0, sizes below a chunk and sizes above one, cycled until the input runs out,
  // so chunk boundaries fall mid-push.
  const size_t sizes[] = {1, 255, 300, 7, 1024, 0, 513, 2000, 100};
  size_t at = 0;
  for (size_t i = 0; at < input.size(); ++i) {
    const size_t n = std::min(sizes[i % std::size(sizes)], input.size() - at);
    f.sink.push(std::span<const float>(input).subspan(at, n));
    at += n;
  }
  // The reference converter is fed the same 40 chunks directly; its output is the expected stream.
  auto ref = FftResampler::create(48000, 44100, 256);
  ASSERT_TRUE(ref.ok());
  std::vector<float> expected, area(ref.value()->output_frames_max());
  for (size_t c = 0; c < 40; ++c) {
    const size_t got = ref.value()->process_into(std::span<const float>(input).subspan(c * 256, 256), area);
    expected.insert(expected.end(), area.begin(), area.begin() + got);
  }
  auto ring = f.ring->lock();
  ASSERT_EQ(ring->total(), expected.size());
  // About 9400 samples stay far below the 65536 capacity, so nothing wraps and storage index i is
  // output sample i.
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(ring->buffer()[i], expected[i]) << i;
}

TEST(ResamplingSink, SteadyPushesAllocateNothing) {
  auto f = Fixture::make();
  // The warm-up push lets any first growth happen before counting starts.
  f.sink.push(ramp(1024));
  const std::vector<float> block(1024, 0.25f);
  varnel::test::AllocationCounter counter;
  for (int i = 0; i < 100; ++i) {
    f.sink.push({});
    f.sink.push(block);
    // 333 leaves a remainder each round, so pending samples carry across chunk boundaries.
    f.sink.push(std::span<const float>(block).first(333));
  }
  EXPECT_EQ(counter.count(), 0u);
}
