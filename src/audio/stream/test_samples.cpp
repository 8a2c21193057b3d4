#include "audio/stream/test_samples.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/log/log.h"
#include "platform/numeric/saturating.h"
#include "platform/resampler/fft_resampler.h"

namespace varnel::audio::stream {

namespace {

using platform::Error;
using platform::saturating_cast;
using platform::wav::SampleKind;
using platform::wav::WavFormat;
using platform::wav::WavReader;

// The conversion walks the list in whole chunks; every few lands on a check.
static_assert(kTestStopCheckFrames % kTestStreamChunk == 0);

bool stop_asked(const TestStopCheck& stop, size_t frames_done) {
  return frames_done % kTestStopCheckFrames == 0 && stop && stop();
}

// The first channel of every frame, integers scaled so that full scale is
// -1 ... 1 at every depth; at most `limit` samples. Absent when stopped.
std::optional<std::vector<float>> decode_first_channel(WavReader& reader, const WavFormat& format, uint64_t limit,
                                                       const TestStopCheck& stop) {
  std::vector<float> out;
  out.reserve(static_cast<size_t>(limit));  // at most kMaxTestFrames
  const float scale = std::ldexp(1.0f, int(format.bits_per_sample) - 1);
  while (out.size() < limit) {
    if (stop_asked(stop, out.size())) return std::nullopt;
    if (format.sample_format == SampleKind::Float) {
      auto v = reader.next_f32();
      if (!v || !*v) break;
      out.push_back(v->value());
    } else {
      auto v = reader.next_i32();
      if (!v || !*v) break;
      out.push_back(static_cast<float>(v->value()) / scale);
    }
    // The other channels: read past them; one that fails is ignored, and the
    // next first-channel read then ends decoding.
    for (uint16_t k = 1; k < format.channels; ++k) {
      if (format.sample_format == SampleKind::Float) (void)reader.next_f32();
      else (void)reader.next_i32();
    }
  }
  return out;
}

// Converts the whole list once; false when the converter cannot be made or
// when stopped.
bool convert(std::vector<float>& samples, uint32_t from, uint32_t to, const TestStopCheck& stop) {
  auto made = platform::resampler::FftResampler::create_unless_stopped(from, to, kTestStreamChunk, stop);
  if (!made || !made->ok()) return false;
  auto& conv = *made->value();
  const size_t expected =
      saturating_cast<size_t>(static_cast<float>(samples.size()) / static_cast<float>(from) * static_cast<float>(to));
  std::vector<float> output(expected + conv.output_frames_max(), 0.0f);
  size_t written = 0;
  const size_t n = conv.input_frames_next();
  for (size_t off = 0; off < samples.size(); off += n) {
    if (stop_asked(stop, off)) return false;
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

uint64_t test_frames(const WavReader& reader) {
  const uint64_t channels = std::max<uint64_t>(reader.format().channels, 1);
  return (reader.len_in_file() + channels - 1) / channels;
}

platform::Result<void> check_test_file(const WavReader& reader, float rate) {
  const uint32_t from = reader.format().sample_rate;
  const uint32_t to = saturating_cast<uint32_t>(rate);
  if (from != to) {
    if (auto ok = platform::resampler::FftResampler::check(from, to, kTestStreamChunk); !ok) return ok.error();
  }
  const uint64_t frames = test_frames(reader);
  // Ten minutes of the file are ten minutes at the analysis rate once
  // converted; from is not 0 here (the converter refuses it).
  if (frames > kMaxTestSeconds * std::max<uint64_t>(from, 1)) return Error(kTestFileTooLong);
  if (frames > kMaxTestFrames) return Error(kTestFileTooLarge);
  return {};
}

std::optional<std::vector<float>> load_test_samples(WavReader& reader, const WavFormat& format, float rate,
                                                    const TestStopCheck& stop) {
  auto samples = decode_first_channel(reader, format, std::min(test_frames(reader), kMaxTestFrames), stop);
  const uint32_t to = saturating_cast<uint32_t>(rate);
  if (samples && format.sample_rate != to && !convert(*samples, format.sample_rate, to, stop)) return std::nullopt;
  return samples;
}

}  // namespace varnel::audio::stream
