/*
 * Starts and stops the one running audio source behind an AudioStream handle. start branches on
 * the entry's source: a device entry goes through start_device_backend to a live device stream,
 * and any other entry opens its WAV file and goes on to start_file, which checks the file and
 * spawns a detached thread that owns the reader, the sink and the stop receiver. The handle keeps
 * a StreamBackend variant. release, run by the destructor and by move assignment, stops whichever
 * backend is held and leaves an empty DeviceBackend, the same state a moved-from handle is given.
 */
#include "audio/stream/audio_stream.h"

#include <utility>

#include "platform/numeric/saturating.h"
#include "platform/thread/spawn.h"

namespace varnel::audio::stream {

namespace {

using platform::Error;
using platform::Result;

// Wraps the started device stream in a DeviceBackend; the sink is moved into start_device_stream,
// so it is gone whether or not the stream starts.
Result<DeviceBackend> start_device_backend(const enumerator::DeviceSource& device, uint16_t channels,
                                           uint64_t channel_mask, uint32_t rate, sink::RingBufferSink sink) {
  auto stream = start_device_stream(platform::audio_device::Device{device.id, device.is_default}, channels,
                                    channel_mask, rate, std::move(sink));
  if (!stream) return stream.error();
  return DeviceBackend{std::move(stream).value()};
}

}  // namespace

Result<AudioStream> AudioStream::start(const enumerator::InputDevice& input, uint64_t channel_mask,
                                       sink::RingBufferSink sink, float rate) {
  if (std::holds_alternative<enumerator::DeviceSource>(input.source)) {
    enumerator::InputDevice copy = input;
    // The pointer refers into `copy`, which is moved into the handle only after the backend has
    // started, so it stays valid for the whole call.
    const auto* device = &std::get<enumerator::DeviceSource>(copy.source);
    // The float analysis rate is converted with saturation to the device's 32-bit unsigned rate.
    auto backend = start_device_backend(*device, copy.channels, channel_mask,
                                        platform::saturating_cast<uint32_t>(rate), std::move(sink));
    if (!backend) return backend.error();
    return AudioStream(std::move(copy), StreamBackend(std::move(backend).value()), channel_mask);
  }

  // The file is opened here so that start_file reuses this one open reader and its already read
  // header.
  auto reader = platform::wav::WavReader::open(std::get<enumerator::FileSource>(input.source).path);
  if (!reader) return reader.error();  // the sink goes with it
  return start_file(input, std::move(reader).value(), channel_mask, std::move(sink), rate);
}

Result<AudioStream> AudioStream::start_file(const enumerator::InputDevice& input, platform::wav::WavReader reader,
                                            uint64_t channel_mask, sink::RingBufferSink sink, float rate) {
  // The check runs before the channel, the state or the thread exist, so a refused file leaves
  // nothing running.
  if (auto playable = check_test_file(reader, rate); !playable) return playable.error();
  enumerator::InputDevice copy = input;
  // The sending end stays in the handle and the receiving end goes to the thread; dropping the
  // sender in release is the only stop signal.
  auto [stop_tx, stop_rx] = platform::sync::rendezvous_channel<std::monostate>();
  const auto format = reader.format();
  // Shared by the handle and the thread, so release can set it and the thread reads it on every
  // turn.
  auto paused = std::make_shared<std::atomic<bool>>(false);

  // std::function wants a copyable body; the state itself moves only once.
  auto state = std::make_shared<TestStreamState>(TestStreamState{
      std::move(reader), std::move(stop_rx), paused, std::move(sink), kTestStreamChunk, format.sample_rate,
      rate, format.channels, format.bits_per_sample, format.sample_format});
  auto spawned = platform::thread::spawn_detached(kTestStreamThreadName,
                                                  [state = std::move(state)] { run_test_stream(std::move(*state)); });
  // On failure the lambda and its state are destroyed, taking the reader and sink with them, and
  // stop_tx is dropped with this frame.
  if (!spawned) return spawned.error();

  return AudioStream(std::move(copy), StreamBackend(FileBackend{std::move(stop_tx), std::move(paused)}),
                     channel_mask);
}

AudioStream::AudioStream(enumerator::InputDevice input, StreamBackend backend, uint64_t channel_mask)
    : input_(std::move(input)), backend_(std::move(backend)), channel_mask_(channel_mask) {}

AudioStream::AudioStream(AudioStream&& other) noexcept
    : input_(std::move(other.input_)), backend_(std::move(other.backend_)), channel_mask_(other.channel_mask_) {
  // A moved-from handle owns nothing to stop.
  other.backend_.emplace<DeviceBackend>();
}

AudioStream& AudioStream::operator=(AudioStream&& other) noexcept {
  // Without this check a self-move would release the very source it is meant to keep.
  if (this != &other) {
    release();
    input_ = std::move(other.input_);
    backend_ = std::move(other.backend_);
    channel_mask_ = other.channel_mask_;
    // Gives `other` an empty DeviceBackend, so its own release later finds nothing to stop.
    other.backend_.emplace<DeviceBackend>();
  }
  return *this;
}

AudioStream::~AudioStream() { release(); }

// Can run more than once: after the first call the backend is an empty DeviceBackend, so both
// branches are skipped.
void AudioStream::release() noexcept {
  if (auto* file = std::get_if<FileBackend>(&backend_)) {
    // The flag first: between the disconnection and the thread's end it
    // pushes nothing more.
    if (file->paused) file->paused->store(true);
    // Dropping the sender disconnects the channel, which ends the thread's deadline wait and its
    // loading through the released() check.
    file->stop.reset();
    file->paused.reset();
  }
  // A moved-from or released handle holds no stream here, so pause is only called on a live one.
  if (auto* device = std::get_if<DeviceBackend>(&backend_); device && device->stream) {
    (void)device->stream->pause();  // a failed pause is of no consequence here
  }
  // Releasing the device stream joins its capture thread, or leaves one that
  // does not answer in time behind, cut off from the callbacks.
  backend_.emplace<DeviceBackend>();
}

}  // namespace varnel::audio::stream
