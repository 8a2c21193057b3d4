#pragma once
// The two callbacks a device stream runs on the audio layer's threads: the
// data callback sums the selected channels of each block into mono samples
// and pushes them into the sink; the error callback logs a warning.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "audio/downmix/downmix.h"
#include "audio/sink/sink.h"
#include "audio/stream/error_callback.h"
#include "platform/audio_device/audio_device.h"

namespace varnel::audio::stream {

// The state a stream's data callback owns.
template <sink::Sink S>
struct InputCallbackState {
  S sink;
  std::vector<float> mono_buffer;  // grows to the largest block, never shrinks
  size_t channels = 0;             // the stream's interleave stride
  uint64_t channel_mask = 0;
};

// One block. Grows the mono buffer only for a block larger than any before,
// so blocks of a steady size allocate nothing. Never fails: a stream of 0
// channels forms no frames and pushes an empty block.
template <typename T, sink::Sink S>
void input_data_callback(InputCallbackState<S>& state, std::span<const T> block) {
  const size_t frames = state.channels == 0 ? 0 : block.size() / state.channels;
  if (state.mono_buffer.size() < frames) state.mono_buffer.resize(frames, 0.0f);
  const std::span<float> mono(state.mono_buffer.data(), frames);
  if (frames > 0) downmix::downmix<T>(block, mono, state.channels, state.channel_mask);
  state.sink.push(std::span<const float>(mono));
}

}  // namespace varnel::audio::stream
