/*
 * Tests input_data_callback across ten sample formats. It sums the mask's channels of each
 * interleaved frame into the state's mono_buffer as floats, then pushes that block to the state's
 * sink, either a direct ring sink or a resampling one. The state is built as {sink, mono buffer,
 * channel count, channel mask}. Further cases check buffer reuse without allocation, dropped
 * partial frames, zero channels and the warning text of stream_error_callback.
 */
#include <gtest/gtest.h>

#include <limits>

#include "audio/ringbuffer/ring_buffer.h"
#include "audio/sink/resampling_sink.h"
#include "audio/sink/ring_buffer_sink.h"
#include "audio/stream/error_callback.h"
#include "audio/stream/input_callbacks.h"
#include "platform/sync/bounded_channel.h"
#include "support/alloc_counter.h"
#include "support/log_capture.h"

namespace ad = varnel::platform::audio_device;
using varnel::audio::ringbuffer::make_shared_ring;
using varnel::audio::sink::RingBufferSink;
using varnel::audio::sink::ResamplingSink;
using varnel::audio::stream::input_data_callback;
using varnel::audio::stream::InputCallbackState;

namespace {

// The lowest value of each format (gives -1.0) and its zero level.
template <typename T>
T lowest() {
  // Floats use -1 directly; integer types use their minimum, which for unsigned types is 0 and is
  // still expected to convert to -1.0.
  if constexpr (std::is_floating_point_v<T>) return T(-1);
  return std::numeric_limits<T>::min();
}
template <typename T>
T zero_level() {
  // Unsigned formats centre on half their range, e.g. 128 for uint8_t, which is expected to
  // convert to 0.0; signed and float formats use 0.
  if constexpr (std::is_unsigned_v<T>) return T(T(1) << (8 * sizeof(T) - 1));
  return T(0);
}

// Stereo frames of (lowest, zero level).
template <typename T>
std::vector<T> stereo_block(size_t frames) {
  std::vector<T> block;
  for (size_t f = 0; f < frames; ++f) {
    block.push_back(lowest<T>());
    block.push_back(zero_level<T>());
  }
  return block;
}

template <typename T>
class InputDataCallback : public ::testing::Test {};
using Formats = ::testing::Types<int8_t, int16_t, int32_t, int64_t, uint8_t, uint16_t, uint32_t, uint64_t, float, double>;
TYPED_TEST_SUITE(InputDataCallback, Formats);

}  // namespace

TYPED_TEST(InputDataCallback, RingSinkGetsTheMonoSumOfEveryBlock) {
  using T = TypeParam;
  auto ring = make_shared_ring(8192);
  auto [tx, rx] = varnel::platform::sync::bounded_channel<bool>();
  // Mask 0b11 sums both channels of each frame: -1 + 0 = -1.
  InputCallbackState<RingBufferSink> state{RingBufferSink(ring, tx), {}, 2, 0b11};

  const auto first = stereo_block<T>(1024);
  input_data_callback<T>(state, std::span<const T>(first));
  // The mono buffer is sized to the frame count, 1024.
  EXPECT_EQ(state.mono_buffer.size(), 1024u);
  EXPECT_EQ(ring->lock()->total(), 1024u);
  EXPECT_EQ(rx.recv(), std::optional<bool>(false));
  std::vector<float> window(8192);
  ring->lock()->read_into(window);
  EXPECT_EQ(window.back(), -1.0f);
  // The 1024 new samples sit at the end of the 8192 window, and the fresh ring's zeros precede
  // them.
  EXPECT_EQ(window[8192 - 1024], -1.0f);
  EXPECT_EQ(window[8192 - 1025], 0.0f);

  // A smaller block reuses the buffer; a trailing half frame is dropped.
  auto second = stereo_block<T>(512);
  // 1025 samples make 512 whole frames; the odd sample is ignored, and the buffer keeps its 1024
  // size rather than shrinking.
  second.push_back(lowest<T>());
  input_data_callback<T>(state, std::span<const T>(second));
  EXPECT_EQ(state.mono_buffer.size(), 1024u);
  EXPECT_EQ(ring->lock()->total(), 1536u);

  // Fewer samples than a frame: an empty push, which still wakes the analysis.
  const std::vector<T> one = {lowest<T>()};
  // One sample is less than a two-channel frame, so zero frames are pushed and the total stays
  // 1536.
  input_data_callback<T>(state, std::span<const T>(one));
  EXPECT_EQ(ring->lock()->total(), 1536u);
  EXPECT_EQ(rx.recv(), std::optional<bool>(false));
}

TYPED_TEST(InputDataCallback, ResamplingSinkConvertsBeforeTheRing) {
  using T = TypeParam;
  auto ring = make_shared_ring(8192);
  auto sink = ResamplingSink::create(RingBufferSink(ring, std::nullopt), 44100, 48000, 256);
  ASSERT_TRUE(sink.ok());
  // Mask 0b01 takes the left channel only.
  InputCallbackState<ResamplingSink> state{std::move(sink).value(), {}, 2, 0b01};
  const auto block = stereo_block<T>(1024);
  // Four chunks of 256 at 44100 -> 48000 give 0, 320, 320, 320 samples.
  input_data_callback<T>(state, std::span<const T>(block));
  EXPECT_EQ(ring->lock()->total(), 960u);
}

TEST(InputDataCallbackSteadyState, AllocatesNothingAfterTheFirstBlock) {
  auto ring = make_shared_ring(8192);
  auto [tx, rx] = varnel::platform::sync::bounded_channel<bool>();
  // Both states push to the same ring and sender.
  InputCallbackState<RingBufferSink> direct{RingBufferSink(ring, tx), {}, 2, 0b11};
  auto resampling = ResamplingSink::create(RingBufferSink(ring, tx), 44100, 48000, 256);
  ASSERT_TRUE(resampling.ok());
  InputCallbackState<ResamplingSink> converted{std::move(resampling).value(), {}, 2, 0b11};
  const auto block = stereo_block<int16_t>(1024);
  // The first call of each state sizes its buffers before the counter starts.
  input_data_callback<int16_t>(direct, std::span<const int16_t>(block));
  input_data_callback<int16_t>(converted, std::span<const int16_t>(block));

  varnel::test::AllocationCounter counter;
  for (int i = 0; i < 20; ++i) {
    input_data_callback<int16_t>(direct, std::span<const int16_t>(block));
    input_data_callback<int16_t>(converted, std::span<const int16_t>(block));
  }
  EXPECT_EQ(counter.count(), 0u);
}

TEST(InputDataCallbackEdges, FourChannelsWithAMaskOfTwoAndZeroChannels) {
  auto ring = make_shared_ring(16);
  InputCallbackState<RingBufferSink> state{RingBufferSink(ring, std::nullopt), {}, 4, 0b11};
  // Mask 0b11 takes channels 0 and 1 of four: 0.25 + 0.5 = 0.75 and -1 + 0.5 = -0.5, while 8 and
  // 16 on channels 2 and 3 are ignored.
  const std::vector<float> block = {0.25f, 0.5f, 8.0f, 16.0f, -1.0f, 0.5f, 8.0f, 16.0f};
  input_data_callback<float>(state, std::span<const float>(block));
  std::vector<float> window(16);
  ring->lock()->read_into(window);
  EXPECT_EQ(window[14], 0.75f);
  EXPECT_EQ(window[15], -0.5f);

  // A stream of 0 channels forms no frames and does not fail.
  InputCallbackState<RingBufferSink> none{RingBufferSink(ring, std::nullopt), {}, 0, 1};
  // With 0 channels no frame forms, the ring keeps its total of 2 and the buffer stays empty.
  input_data_callback<float>(none, std::span<const float>(block));
  EXPECT_EQ(ring->lock()->total(), 2u);
  EXPECT_TRUE(none.mono_buffer.empty());
}

TEST(StreamErrorCallback, LogsTheErrorsDebugTextAsAWarning) {
  varnel::test::LogCapture log("varnel::audio::stream");
  // Each error is logged under varnel::audio::stream as "An error occurred on stream: " followed
  // by its debug text.
  varnel::audio::stream::stream_error_callback(ad::StreamError::device_not_available());
  varnel::audio::stream::stream_error_callback(ad::StreamError::backend_specific("Broken pipe"));
  EXPECT_EQ(log.text(),
            "An error occurred on stream: DeviceNotAvailable\n"
            "An error occurred on stream: BackendSpecific { err: BackendSpecificError { description: \"Broken "
            "pipe\" } }\n");
}
