#pragma once
// The analysis rate of a start: 44100 Hz when the source runs at exactly
// 44100 Hz by default, 48000 Hz otherwise and whenever no rate can be had.

#include <cstdint>
#include <optional>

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

// The analysis rate for a device entry; a failed lookup gives 48000 without a
// message (the source's own start reports real problems). A file entry's
// comes from the header of the file the tuner opens for the source
// (analysis_rate_for), so the file is opened once.
float analysis_rate(const audio::enumerator::DeviceSource& device);

}  // namespace varnel::tuner
