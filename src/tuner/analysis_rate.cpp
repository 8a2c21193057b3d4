/*
 * Looks up the device's default input rate (nullopt when no default input config is found) and
 * passes it to analysis_rate_for to get the analysis rate.
 */
#include "tuner/analysis_rate.h"

#include "platform/audio_device/audio_device.h"

namespace varnel::tuner {

std::optional<uint32_t> default_input_rate(const audio::enumerator::DeviceSource& device) {
  auto config = platform::audio_device::default_input_config({device.id, device.is_default});
  if (!config) return std::nullopt;
  return config->rate;
}

float analysis_rate(const audio::enumerator::DeviceSource& device) {
  return analysis_rate_for(default_input_rate(device));
}

}  // namespace varnel::tuner
