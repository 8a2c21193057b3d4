/*
 * Opens and starts a device's live input. start_device_stream reads the device's supported input
 * configurations, picks one with choose_input_config (or takes the default configuration when the
 * list is empty) and fixes the block size near preferred_buffer_size. When the device rate equals
 * the analysis rate, the ring-buffer sink goes straight into the data callback; otherwise it is
 * wrapped in a ResamplingSink from the device rate to the analysis rate. build_for_format then
 * instantiates the callback for the device's sample type, and the stream is started with play
 * before it is returned.
 */
#include "audio/stream/device_stream.h"

#include <algorithm>
#include <memory>

#include "audio/sink/resampling_sink.h"
#include "audio/stream/error_callback.h"
#include "audio/stream/input_callbacks.h"
#include "audio/stream/input_config.h"
#include "platform/log/log.h"

namespace varnel::audio::stream {

namespace ad = platform::audio_device;
using platform::Error;
using platform::Result;

namespace {

spdlog::logger& logger() { return platform::log::target("varnel::audio::stream"); }

// One instance per sample format and sink kind. The state lives in the
// callback; the stream's copy of the callback is its only owner.
template <typename T, sink::Sink S>
Result<DeviceStream> build_with(const ad::Device& device, const ad::StreamConfig& config, S sink,
                                uint64_t channel_mask) {
  // `channels` here is the chosen configuration's channel count, which is the interleave stride of
  // the blocks, not the entry's channel count.
  auto state = std::make_shared<InputCallbackState<S>>(
      InputCallbackState<S>{std::move(sink), {}, config.channels, channel_mask});
  return ad::build_input_stream<T>(
      device, config,
      [state](std::span<const T> block, const ad::InputCallbackInfo&) { input_data_callback<T>(*state, block); },
      stream_error_callback);
}

template <sink::Sink S>
Result<DeviceStream> build_for_format(ad::SampleFormat format, const ad::Device& device,
                                      const ad::StreamConfig& config, S sink, uint64_t channel_mask) {
  using F = ad::SampleFormat;
  // Each case picks the element type the device delivers its blocks in, and each one returns from
  // inside the switch.
  switch (format) {
    case F::I8: return build_with<int8_t>(device, config, std::move(sink), channel_mask);
    case F::I16: return build_with<int16_t>(device, config, std::move(sink), channel_mask);
    case F::I32: return build_with<int32_t>(device, config, std::move(sink), channel_mask);
    case F::I64: return build_with<int64_t>(device, config, std::move(sink), channel_mask);
    case F::U8: return build_with<uint8_t>(device, config, std::move(sink), channel_mask);
    case F::U16: return build_with<uint16_t>(device, config, std::move(sink), channel_mask);
    case F::U32: return build_with<uint32_t>(device, config, std::move(sink), channel_mask);
    case F::U64: return build_with<uint64_t>(device, config, std::move(sink), channel_mask);
    case F::F32: return build_with<float>(device, config, std::move(sink), channel_mask);
    case F::F64: return build_with<double>(device, config, std::move(sink), channel_mask);
  }
  // Reached only for a format value that none of the cases lists.
  return Error(ad::text::stream_config_not_supported);
}

// No range means the device picks its own block size. Example: range 256..4096 gives 1024, range
// 2048..4096 gives 2048, and range 64..512 gives 512.
std::optional<uint32_t> fixed_buffer_size(const std::optional<ad::BufferSizeRange>& range) {
  if (!range) return std::nullopt;
  return std::clamp(preferred_buffer_size, range->min, range->max);
}

}  // namespace

Result<DeviceStream> start_device_stream(const ad::Device& device, uint16_t channels, uint64_t channel_mask,
                                         uint32_t rate, sink::RingBufferSink sink) {
  // Example: mask 0b101 has bit length 3, so with 8 channels at least 3 are required.
  const uint16_t required = required_channel_count(channel_mask, channels);

  auto configs = ad::supported_input_configs(device);
  if (!configs) return configs.error();

  ad::StreamConfig config;
  ad::SampleFormat format;
  // With an empty list the default configuration is taken as it stands, with no check of channels
  // or rate.
  if (configs->empty()) {
    logger().warn("falling back to default config");
    auto def = ad::default_input_config(device);
    if (!def) return def.error();
    config.channels = def->channels;
    config.rate = def->rate;
    config.buffer_size = fixed_buffer_size(def->buffer_size);
    format = def->format;
  } else {
    auto chosen = choose_input_config(*configs, required, rate);
    // Every listed configuration broke the device's own rules.
    if (!chosen) return Error(ad::text::stream_config_not_supported);
    config.channels = chosen->channels;
    // If the chosen range does not reach the analysis rate, config.rate differs and the resampling
    // branch runs. Example: rate 48000 with range 8000..44100 gives 44100, then resampled from
    // 44100 to 48000.
    config.rate = std::clamp(rate, chosen->min_rate, chosen->max_rate);
    config.buffer_size = fixed_buffer_size(chosen->buffer_size);
    if (!config.buffer_size) logger().warn("Unknown supported buffer size");
    format = chosen->format;
  }

  // Starts as an error so that either branch can assign the built stream to it.
  Result<DeviceStream> stream = Error();
  if (config.rate == rate) {
    stream = build_for_format(format, device, config, std::move(sink), channel_mask);
  } else {
    // Example: a fixed block of 1024 frames gives a chunk of 256, and no fixed block gives 64.
    size_t chunk = config.buffer_size ? *config.buffer_size / 4 : default_resampler_chunk;
    // A block of fewer than 4 frames would give the converter a chunk of 0,
    // with which it cannot work.
    if (chunk == 0) chunk = default_resampler_chunk;
    auto resampling = sink::ResamplingSink::create(std::move(sink), config.rate, rate, chunk);
    if (!resampling) return resampling.error();
    stream = build_for_format(format, device, config, std::move(resampling).value(), channel_mask);
  }
  if (!stream) return stream.error();
  if (auto played = stream->play(); !played) return played.error();  // the stream is released here
  return stream;
}

}  // namespace varnel::audio::stream
