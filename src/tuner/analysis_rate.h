#pragma once
// The analysis rate of a start: 44100 Hz when the source runs at exactly
// 44100 Hz by default, 48000 Hz otherwise and whenever no rate can be had.

#include <cstdint>
#include <optional>
#include <string>

#include "audio/enumerator/input_device.h"

namespace varnel::tuner {

inline constexpr float kAnalysisRate44100 = 44100.0f;
inline constexpr float kAnalysisRate48000 = 48000.0f;

constexpr float analysis_rate_for(std::optional<uint32_t> source_rate) {
  return source_rate == 44100u ? kAnalysisRate44100 : kAnalysisRate48000;
}

// The sample rate of a device's default input configuration, absent when the
// audio device layer cannot tell.
std::optional<uint32_t> default_input_rate(const audio::enumerator::DeviceSource& device);

// The sample rate in a WAV file's header, absent when the file cannot be
// opened or its header read.
std::optional<uint32_t> wav_header_rate(const std::string& path);

// The analysis rate for a list entry; every failed lookup gives 48000 without
// a message (the source's own start reports real problems).
float analysis_rate(const audio::enumerator::InputDevice& entry);

}  // namespace varnel::tuner
