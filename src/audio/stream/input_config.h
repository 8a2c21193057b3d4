#pragma once
// The choice of a device's input configuration: a pure function of the
// configurations the device lists, the channels needed and the analysis rate.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/audio_device/audio_device.h"

namespace varnel::audio::stream {

// Frames per block asked for when the device allows it.
inline constexpr uint32_t preferred_buffer_size = 1024;

// The configuration with the greatest selection key; on equal keys the later
// one. Nothing for an empty list.
std::optional<platform::audio_device::SupportedInputConfig> choose_input_config(
    const std::vector<platform::audio_device::SupportedInputConfig>& configs, uint16_t required_channels,
    uint32_t rate);

// The channels a mask needs (its bit length), no more than `channels`.
uint16_t required_channel_count(uint64_t channel_mask, uint16_t channels);

}  // namespace varnel::audio::stream
