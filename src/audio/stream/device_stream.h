#pragma once
// Opening a device's live input: the choice of configuration, buffer size and
// sink, the stream built with the input callbacks, started.

#include <cstdint>

#include "audio/sink/ring_buffer_sink.h"
#include "platform/audio_device/audio_device.h"
#include "platform/error/error.h"

namespace varnel::audio::stream {

using DeviceStream = platform::audio_device::InputStream;

// Resampler input chunk when the device picks its own block size.
inline constexpr size_t default_resampler_chunk = 64;

// The playing stream, or the first failing step's error unchanged. The sink
// ends in the stream's data callback, or is released on failure; no stream
// is left running after a failure.
platform::Result<DeviceStream> start_device_stream(const platform::audio_device::Device& device,
                                                   uint16_t channels, uint64_t channel_mask, uint32_t rate,
                                                   sink::RingBufferSink sink);

}  // namespace varnel::audio::stream
