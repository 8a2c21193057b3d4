#include "audio/stream/test_stream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <vector>

#include "platform/log/log.h"
#include "platform/numeric/saturating.h"
#include "platform/resampler/fft_resampler.h"

namespace varnel::audio::stream {

namespace {

using platform::saturating_cast;
using platform::wav::SampleKind;

// The first channel of every frame, integers scaled so that full scale is
// -1 ... 1 at every depth. The list grows with what the file really holds,
// never with what its header promises.
std::vector<float> decode_first_channel(TestStreamState& s) {
  std::vector<float> out;
  const float scale = std::ldexp(1.0f, int(s.bits_per_sample) - 1);
  for (;;) {
    if (s.sample_format == SampleKind::Float) {
      auto v = s.reader.next_f32();
      if (!v || !*v) break;
      out.push_back(v->value());
    } else {
      auto v = s.reader.next_i32();
      if (!v || !*v) break;
      out.push_back(static_cast<float>(v->value()) / scale);
    }
    // The other channels: read past them; one that fails is ignored, and the
    // next first-channel read then ends decoding.
    for (uint16_t k = 1; k < s.channels; ++k) {
      if (s.sample_format == SampleKind::Float) (void)s.reader.next_f32();
      else (void)s.reader.next_i32();
    }
  }
  return out;
}

// Converts the whole list once; false when the converter cannot be made.
bool convert(std::vector<float>& samples, uint32_t from, uint32_t to) {
  auto made = platform::resampler::FftResampler::create(from, to, kTestStreamChunk);
  if (!made) return false;
  auto& conv = *made.value();
  const size_t expected =
      saturating_cast<size_t>(static_cast<float>(samples.size()) / static_cast<float>(from) * static_cast<float>(to));
  std::vector<float> output(expected + conv.output_frames_max(), 0.0f);
  size_t written = 0;
  const size_t n = conv.input_frames_next();
  for (size_t off = 0; off < samples.size(); off += n) {
    std::span<const float> piece(samples.data() + off, std::min(n, samples.size() - off));
    if (piece.size() == n) {
      written += conv.process_into(piece, std::span<float>(output).subspan(written));
    } else {
      const size_t next = conv.output_frames_next();
      if (output.size() - written < next) {
        platform::log::target("varnel::audio::stream").error("resizing output buffer required. this should not happen.");
        output.resize(written + next, 0.0f);
      }
      written += conv.process_partial_into(piece, std::span<float>(output).subspan(written));
    }
  }
  output.resize(expected);
  samples = std::move(output);
  return true;
}

}  // namespace

uint64_t test_stream_period_ns(size_t chunk_size, float rate) {
  const float seconds = static_cast<float>(chunk_size) / rate;
  // Bounded so that now + period cannot overflow the clock for a tiny rate.
  constexpr uint64_t kLongest = uint64_t(1) << 62;
  return std::min(saturating_cast<uint64_t>(static_cast<double>(seconds) * 1e9), kLongest);
}

void run_test_stream(TestStreamState state) {
  std::vector<float> samples = decode_first_channel(state);

  const uint32_t to = saturating_cast<uint32_t>(state.rate);
  if (state.file_rate != to && !convert(samples, state.file_rate, to)) return;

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
