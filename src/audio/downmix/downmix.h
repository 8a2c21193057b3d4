#pragma once
// One block of interleaved samples of any of the ten sample formats becomes
// mono 32-bit floats: per frame, the plain sum (not the mean) of the channels
// that the mask selects. Runs on the audio thread: allocates nothing, cannot
// fail, touches nothing but its arguments.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

namespace varnel::audio::downmix {

template <typename T>
concept Sample = std::is_same_v<T, int8_t> || std::is_same_v<T, int16_t> || std::is_same_v<T, int32_t> ||
                 std::is_same_v<T, int64_t> || std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> ||
                 std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t> || std::is_same_v<T, float> ||
                 std::is_same_v<T, double>;

// A sample as a 32-bit float. Integers map full scale onto -1 ... 1 with an
// exact power-of-two scale, so the only rounding is the one conversion to
// float (ties to even): 32- and 64-bit values above 2^24 round to 24 bits,
// which is why their highest values give exactly 1.0. A 64-bit integer goes
// to float in one step: through double it would round twice. Unsigned
// samples are re-centred by flipping the top bit. Floats are neither scaled
// nor clipped.
template <Sample T>
constexpr float to_f32(T s) {
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<float>(s);
  } else {
    using S = std::make_signed_t<T>;
    constexpr int bits = sizeof(T) * 8;
    S v;
    if constexpr (std::is_unsigned_v<T>) {
      v = static_cast<S>(static_cast<T>(s ^ (T(1) << (bits - 1))));
    } else {
      v = s;
    }
    // 2^-(bits-1), exact.
    constexpr float scale = bits == 8 ? 0x1p-7f : bits == 16 ? 0x1p-15f : bits == 32 ? 0x1p-31f : 0x1p-63f;
    return static_cast<float>(v) * scale;
  }
}

// At most this many channels of a frame can contribute.
inline constexpr size_t kMaxMixedChannels = 64;

// Writes output[0 .. frames) with frames = min(input.size() / channels,
// output.size()); a trailing partial frame is ignored and later output
// positions keep their values. Channel k contributes convert(sample) x
// weight[k], weight 1.0 for a set mask bit and 0.0 otherwise, so an
// unselected NaN or infinity still spoils the frame. Only the first 64
// channels are read, though every frame still occupies `channels` samples.
// A `channels` of 0 writes nothing.
template <Sample T>
void downmix(std::span<const T> input, std::span<float> output, size_t channels, uint64_t channel_mask) {
  if (channels == 0) return;
  float weight[kMaxMixedChannels];
  for (size_t i = 0; i < kMaxMixedChannels; ++i) weight[i] = (channel_mask >> i) & 1 ? 1.0f : 0.0f;
  const size_t frames = std::min(input.size() / channels, output.size());
  if (frames == 0) return;
  const size_t n = std::min(channels, kMaxMixedChannels);
  const T* frame = input.data();
  for (size_t f = 0; f < frames; ++f, frame += channels) {
    float acc = 0.0f;
    for (size_t k = 0; k < n; ++k) {
      const float p = to_f32(frame[k]) * weight[k];
      acc = acc + p;
    }
    output[f] = acc;
  }
}

// The ten instances live in downmix.cpp.
extern template void downmix<int8_t>(std::span<const int8_t>, std::span<float>, size_t, uint64_t);
extern template void downmix<int16_t>(std::span<const int16_t>, std::span<float>, size_t, uint64_t);
extern template void downmix<int32_t>(std::span<const int32_t>, std::span<float>, size_t, uint64_t);
extern template void downmix<int64_t>(std::span<const int64_t>, std::span<float>, size_t, uint64_t);
extern template void downmix<uint8_t>(std::span<const uint8_t>, std::span<float>, size_t, uint64_t);
extern template void downmix<uint16_t>(std::span<const uint16_t>, std::span<float>, size_t, uint64_t);
extern template void downmix<uint32_t>(std::span<const uint32_t>, std::span<float>, size_t, uint64_t);
extern template void downmix<uint64_t>(std::span<const uint64_t>, std::span<float>, size_t, uint64_t);
extern template void downmix<float>(std::span<const float>, std::span<float>, size_t, uint64_t);
extern template void downmix<double>(std::span<const double>, std::span<float>, size_t, uint64_t);

}  // namespace varnel::audio::downmix
