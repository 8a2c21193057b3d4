#pragma once
// The WAV test source: a detached thread that decodes a file's first channel
// once, converts it to the analysis rate once, then pushes it into the sink
// in blocks at the pace of real time, in a loop, until its stop channel is
// disconnected. The disconnection also ends decoding and conversion.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

#include "audio/sink/ring_buffer_sink.h"
#include "audio/stream/test_samples.h"
#include "platform/sync/rendezvous_channel.h"
#include "platform/wav/wav_reader.h"

namespace varnel::audio::stream {

// Nothing is ever sent on it; releasing the sending end is the stop signal.
using StopSender = platform::sync::RendezvousSender<std::monostate>;
using StopReceiver = platform::sync::RendezvousReceiver<std::monostate>;

// The name the thread is created with; the system shows its first 15 bytes,
// "TestAudioStream".
inline constexpr const char* kTestStreamThreadName = "TestAudioStreamBackend";

// Everything the WAV thread owns; released when the thread ends.
struct TestStreamState {
  platform::wav::WavReader reader;
  StopReceiver stop;
  std::shared_ptr<std::atomic<bool>> paused;
  sink::RingBufferSink sink;
  size_t chunk_size = kTestStreamChunk;
  uint32_t file_rate = 0;
  float rate = 0;
  uint16_t channels = 0;
  uint16_t bits_per_sample = 0;
  platform::wav::SampleKind sample_format = platform::wav::SampleKind::Int;
};

// The pause between two pushes: chunk_size / rate seconds in 32-bit float,
// in whole nanoseconds (21,333,333 at 48000 Hz).
uint64_t test_stream_period_ns(size_t chunk_size, float rate);

// The thread's body; returns when the thread is to end.
void run_test_stream(TestStreamState state);

}  // namespace varnel::audio::stream
