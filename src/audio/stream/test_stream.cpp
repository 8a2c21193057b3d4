#include "audio/stream/test_stream.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "audio/stream/test_samples.h"
#include "platform/numeric/saturating.h"

namespace varnel::audio::stream {

using platform::saturating_cast;

uint64_t test_stream_period_ns(size_t chunk_size, float rate) {
  const float seconds = static_cast<float>(chunk_size) / rate;
  // Bounded so that now + period cannot overflow the clock for a tiny rate.
  constexpr uint64_t kLongest = uint64_t(1) << 62;
  return std::min(saturating_cast<uint64_t>(static_cast<double>(seconds) * 1e9), kLongest);
}

void run_test_stream(TestStreamState state) {
  const platform::wav::WavFormat format{state.channels, state.file_rate, state.bits_per_sample, state.sample_format};
  // A release during the long decode ends the thread there, with its memory.
  const auto released = [&state] { return state.stop.disconnected(); };
  std::optional<std::vector<float>> loaded = load_test_samples(state.reader, format, state.rate, released);
  if (!loaded) return;  // released, or a rate the converter does not take
  const std::vector<float> samples = std::move(*loaded);

  const std::chrono::nanoseconds period(test_stream_period_ns(state.chunk_size, state.rate));
  size_t pos = 0;
  for (;;) {
    // Taken anew every turn, so the time a push takes adds to its period.
    const auto deadline = std::chrono::steady_clock::now() + period;
    if (state.stop.recv_deadline(deadline).status == platform::sync::RecvStatus::Disconnected) break;
    if (state.paused->load()) continue;
    const size_t end = std::min(pos + state.chunk_size, samples.size());
    state.sink.push(std::span<const float>(samples.data() + std::min(pos, end), samples.data() + end));
    pos += state.chunk_size;
    if (pos >= samples.size()) pos = 0;
  }
}

}  // namespace varnel::audio::stream
