// One data callback of a 1024-frame stereo block: into the ring-buffer sink
// (device at the analysis rate) and into the resampling sink (44100 Hz
// device, chunk 256 = buffer / 4).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/ringbuffer/ring_buffer.h"
#include "audio/sink/resampling_sink.h"
#include "audio/sink/ring_buffer_sink.h"
#include "audio/stream/input_callbacks.h"
#include "platform/sync/bounded_channel.h"

namespace {

using varnel::audio::ringbuffer::make_shared_ring;
using varnel::audio::sink::RingBufferSink;
using varnel::audio::sink::ResamplingSink;
using varnel::audio::stream::input_data_callback;
using varnel::audio::stream::InputCallbackState;

// Interleaved stereo with the same sample in both channels: a 440 Hz sine at amplitude 0.5,
// stepped at 48000 Hz.
template <typename T>
std::vector<T> stereo_tone(size_t frames) {
  std::vector<T> block(frames * 2);
  for (size_t f = 0; f < frames; ++f) {
    const double v = 0.5 * std::sin(2 * M_PI * 440.0 * static_cast<double>(f) / 48000.0);
    if constexpr (std::is_floating_point_v<T>) {
      block[2 * f] = block[2 * f + 1] = static_cast<T>(v);
    } else {
      // Integer samples are scaled by 32767, so the peak is 0.5 * 32767, about 16383, well inside
      // int16_t.
      block[2 * f] = block[2 * f + 1] = static_cast<T>(v * 32767.0);
    }
  }
  return block;
}

template <typename T>
void BM_CallbackIntoRingSink(benchmark::State& state) {
  auto ring = make_shared_ring(8192);
  auto [tx, rx] = varnel::platform::sync::bounded_channel<bool>();
  // The 2 matches the two interleaved channels that stereo_tone produces.
  InputCallbackState<RingBufferSink> cb{RingBufferSink(ring, tx), {}, 2, 0b11};
  const auto block = stereo_tone<T>(1024);
  for (auto _ : state) {
    // Every iteration hands the same 1024-frame block to the callback, so each pass does the same
    // amount of work.
    input_data_callback<T>(cb, std::span<const T>(block));
    benchmark::ClobberMemory();
  }
  // Items are frames, not samples, matching the 1024 frames of each callback.
  state.SetItemsProcessed(state.iterations() * 1024);
}

template <typename T>
void BM_CallbackIntoResamplingSink(benchmark::State& state) {
  auto ring = make_shared_ring(8192);
  auto [tx, rx] = varnel::platform::sync::bounded_channel<bool>();
  // From a 44100 Hz device into the 48000 Hz analysis, in 256-sample chunks; creation can fail and
  // returns an error instead of a sink.
  auto sink = ResamplingSink::create(RingBufferSink(ring, tx), 44100, 48000, 256);
  if (!sink) {
    // On failure the case reports the error's message and runs no timed iterations.
    state.SkipWithError(sink.error().message().c_str());
    return;
  }
  // The sink is moved out of the result into the callback state, which then owns it for the run.
  InputCallbackState<ResamplingSink> cb{std::move(sink).value(), {}, 2, 0b11};
  const auto block = stereo_tone<T>(1024);
  for (auto _ : state) {
    input_data_callback<T>(cb, std::span<const T>(block));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}

BENCHMARK(BM_CallbackIntoRingSink<float>);
BENCHMARK(BM_CallbackIntoRingSink<int16_t>);
BENCHMARK(BM_CallbackIntoResamplingSink<float>);
BENCHMARK(BM_CallbackIntoResamplingSink<int16_t>);

}  // namespace

BENCHMARK_MAIN();
