#include "audio/downmix/downmix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "audio/sink/resampling_sink.h"
#include "support/alloc_counter.h"

using namespace varnel::audio::downmix;

namespace {

// One mono sample from a single-channel block of one sample.
template <typename T>
float mix_one(T s) {
  T in[1] = {s};
  float out[1] = {-42.0f};
  downmix<T>(in, out, 1, 1);
  return out[0];
}

}  // namespace

TEST(Downmix, ConvertsEveryFormatToTheBit) {
  // {got, want}: the extremes, the zero level and the rounding cases of
  // each format.
  struct Case {
    const char* what;
    float got, want;
  };
  const Case cases[] = {
      {"i8 min", mix_one<int8_t>(-128), -1.0f},
      {"i8 max", mix_one<int8_t>(127), 0.9921875f},
      {"i16 min", mix_one<int16_t>(-32768), -1.0f},
      {"i16 max", mix_one<int16_t>(32767), 0.999969482421875f},
      {"i32 min", mix_one<int32_t>(std::numeric_limits<int32_t>::min()), -1.0f},
      {"i32 max rounds up", mix_one<int32_t>(2147483647), 1.0f},
      {"i32 2^24+1 ties to even", mix_one<int32_t>(16777217), 16777216.0f * 0x1p-31f},
      {"i64 min", mix_one<int64_t>(std::numeric_limits<int64_t>::min()), -1.0f},
      {"i64 max", mix_one<int64_t>(std::numeric_limits<int64_t>::max()), 1.0f},
      // 2^62 + 2^38 + 1 lies just above the tie between two floats; one
      // rounding goes up, rounding through double (to 2^62 + 2^38) then to
      // float would tie to even and go down.
      {"i64 single rounding", mix_one<int64_t>((int64_t(1) << 62) + (int64_t(1) << 38) + 1),
       (0x1p62f + 0x1p39f) * 0x1p-63f},
      {"u8 0", mix_one<uint8_t>(0), -1.0f},
      {"u8 128", mix_one<uint8_t>(128), 0.0f},
      {"u8 255", mix_one<uint8_t>(255), 0.9921875f},
      {"u16 0", mix_one<uint16_t>(0), -1.0f},
      {"u16 32768", mix_one<uint16_t>(32768), 0.0f},
      {"u16 65535", mix_one<uint16_t>(65535), 0.999969482421875f},
      {"u32 0", mix_one<uint32_t>(0), -1.0f},
      {"u32 2^31", mix_one<uint32_t>(2147483648u), 0.0f},
      {"u32 max", mix_one<uint32_t>(4294967295u), 1.0f},
      {"u64 0", mix_one<uint64_t>(0), -1.0f},
      {"u64 2^63", mix_one<uint64_t>(uint64_t(1) << 63), 0.0f},
      {"u64 max", mix_one<uint64_t>(~uint64_t(0)), 1.0f},
      {"f32 passes unclipped", mix_one<float>(3.0f), 3.0f},
      {"f32 negative", mix_one<float>(-7.5f), -7.5f},
      {"f64 rounds to f32", mix_one<double>(0.1), 0.1f},
      {"f64 beyond range", mix_one<double>(1e40), std::numeric_limits<float>::infinity()},
      {"f64 beyond range negative", mix_one<double>(-1e40), -std::numeric_limits<float>::infinity()},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  EXPECT_TRUE(std::isnan(mix_one<float>(std::numeric_limits<float>::quiet_NaN())));
  // The case above really separates one rounding from two.
  const int64_t tricky = (int64_t(1) << 62) + (int64_t(1) << 38) + 1;
  EXPECT_NE(static_cast<float>(static_cast<double>(tricky)), static_cast<float>(tricky));
}

TEST(Downmix, SumsTheSelectedChannels) {
  const float stereo[] = {0.25f, -0.5f};
  struct Case {
    uint64_t mask;
    float want;
  };
  for (auto c : {Case{0, 0.0f}, Case{1, 0.25f}, Case{2, -0.5f}, Case{3, -0.25f}, Case{4, 0.0f},
                 Case{~uint64_t(0), -0.25f}}) {
    float out[1] = {9.0f};
    downmix<float>(stereo, out, 2, c.mask);
    EXPECT_EQ(out[0], c.want) << "mask " << c.mask;
  }
  // A sum, not a mean, and not clipped.
  const int16_t loud[] = {32767, 32767};
  float out[1];
  downmix<int16_t>(loud, out, 2, 3);
  EXPECT_EQ(out[0], 1.99993896484375f);
}

TEST(Downmix, FrameCountComesFromTheShorterSide) {
  // 3 channels, 10 samples: 3 frames, the tenth sample ignored.
  std::vector<int16_t> ten(10);
  std::iota(ten.begin(), ten.end(), 1);
  std::vector<float> out(5, -1.0f);
  downmix<int16_t>(ten, out, 3, 1);
  EXPECT_EQ(out, (std::vector<float>{1 * 0x1p-15f, 4 * 0x1p-15f, 7 * 0x1p-15f, -1.0f, -1.0f}));

  // An output shorter than the block: only that many frames.
  std::vector<float> block(10);
  std::iota(block.begin(), block.end(), 0.0f);
  std::vector<float> four(4, -1.0f);
  downmix<float>(block, four, 1, 1);
  EXPECT_EQ(four, (std::vector<float>{0, 1, 2, 3}));

  // Empty input and zero channels write nothing.
  std::vector<float> untouched(3, 5.0f);
  downmix<float>({}, untouched, 1, 1);
  downmix<float>(block, untouched, 0, 1);
  EXPECT_EQ(untouched, (std::vector<float>(3, 5.0f)));
}

TEST(Downmix, ReadsAtMost64ChannelsButStridesByAll) {
  constexpr size_t channels = 70, frames = 3;
  std::vector<float> in(channels * frames);
  for (size_t f = 0; f < frames; ++f)
    for (size_t k = 0; k < channels; ++k) in[f * channels + k] = k < 64 ? float(f + 1) : 1000.0f;
  std::vector<float> out(frames);
  downmix<float>(in, out, channels, ~uint64_t(0));
  EXPECT_EQ(out, (std::vector<float>{64, 128, 192}));
}

TEST(Downmix, UnselectedNonFiniteSampleSpoilsTheFrame) {
  // The weight of a clear bit is 0.0, and inf x 0 is NaN: kept on purpose so
  // every channel costs the same multiply-add.
  const float in[] = {0.5f, std::numeric_limits<float>::infinity()};
  float out[1];
  downmix<float>(in, out, 2, 1);
  EXPECT_TRUE(std::isnan(out[0]));
}

TEST(Downmix, AllocatesNothing) {
  std::vector<int32_t> in(2048, 1 << 20);
  std::vector<float> out(1024);
  varnel::test::AllocationCounter counter;
  for (int i = 0; i < 10; ++i) downmix<int32_t>(in, out, 2, 3);
  EXPECT_EQ(counter.count(), 0u);
}

TEST(Downmix, SteadyStateAudioPathAllocatesNothing) {
  // One captured block after another: downmix into the reused mono buffer,
  // then the ring push with its wake-up.
  auto ring = varnel::audio::ringbuffer::make_shared_ring(8192);
  auto [tx, rx] = varnel::platform::sync::bounded_channel<bool>();
  varnel::audio::sink::RingBufferSink sink(ring, tx);
  std::vector<int16_t> block(2048, 1000);
  std::vector<float> mono(1024);
  varnel::test::AllocationCounter counter;
  for (int i = 0; i < 50; ++i) {
    downmix<int16_t>(block, mono, 2, 3);
    sink.push(mono);
  }
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_EQ(ring->lock()->total(), 50u * 1024);
}

TEST(Downmix, SteadyStateResamplingPathAllocatesNothing) {
  // A 44100 Hz device into a 48000 Hz analysis: downmix, the resampling
  // sink's conversions and its one ring push per block.
  auto ring = varnel::audio::ringbuffer::make_shared_ring(8192);
  auto [tx, rx] = varnel::platform::sync::bounded_channel<bool>();
  auto made = varnel::audio::sink::ResamplingSink::create(
      varnel::audio::sink::RingBufferSink(ring, tx), 44100, 48000, 256);
  ASSERT_TRUE(made) << made.error().message();
  auto& sink = made.value();
  std::vector<float> block(2048, 0.125f);
  std::vector<float> mono(1024);
  varnel::test::AllocationCounter counter;
  for (int i = 0; i < 50; ++i) {
    downmix<float>(block, mono, 2, 1);
    sink.push(mono);
  }
  EXPECT_EQ(counter.count(), 0u);
  EXPECT_GT(ring->lock()->total(), 0u);
}
