#pragma once
// The handle of the one audio source that runs at a time: a device's live
// input or the WAV test source. Releasing the handle stops the source; the
// main thread waits for it about a second at most.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "audio/enumerator/input_device.h"
#include "audio/sink/ring_buffer_sink.h"
#include "audio/stream/device_stream.h"
#include "audio/stream/test_stream.h"
#include "platform/error/error.h"

namespace varnel::audio::stream {

// The started input stream of the audio device layer; releasing it stops and
// frees the stream. Empty only in a moved-from handle.
struct DeviceBackend {
  std::optional<DeviceStream> stream;
};

// The WAV test source: the stop channel's sending end and the pause flag.
struct FileBackend {
  StopSender stop;
  std::shared_ptr<std::atomic<bool>> paused;
};

using StreamBackend = std::variant<DeviceBackend, FileBackend>;

class AudioStream {
 public:
  // Starts the entry's source so that its mono samples at `rate` flow into
  // `sink`, which is consumed on every path.
  static platform::Result<AudioStream> start(const enumerator::InputDevice& input, uint64_t channel_mask,
                                             sink::RingBufferSink sink, float rate);
  // The WAV entry with its file already open and its header read, so that
  // one open serves the analysis rate and the source. Refuses, before its
  // thread starts, a file that cannot play (check_test_file).
  static platform::Result<AudioStream> start_file(const enumerator::InputDevice& input,
                                                  platform::wav::WavReader reader, uint64_t channel_mask,
                                                  sink::RingBufferSink sink, float rate);

  AudioStream(AudioStream&& other) noexcept;
  AudioStream& operator=(AudioStream&& other) noexcept;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;
  ~AudioStream();

  const enumerator::InputDevice& input() const { return input_; }
  uint64_t channel_mask() const { return channel_mask_; }

 private:
  AudioStream(enumerator::InputDevice input, StreamBackend backend, uint64_t channel_mask);
  void release() noexcept;

  enumerator::InputDevice input_;
  StreamBackend backend_;
  uint64_t channel_mask_ = 0;
};

}  // namespace varnel::audio::stream
