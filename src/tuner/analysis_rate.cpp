#include "tuner/analysis_rate.h"

#include <type_traits>
#include <variant>

#include "platform/audio_device/audio_device.h"
#include "platform/wav/wav_reader.h"

namespace varnel::tuner {

std::optional<uint32_t> default_input_rate(const audio::enumerator::DeviceSource& device) {
  auto config = platform::audio_device::default_input_config({device.id, device.is_default});
  if (!config) return std::nullopt;
  return config->rate;
}

std::optional<uint32_t> wav_header_rate(const std::string& path) {
  // Opening reads the header; the reader (and with it the file) is closed
  // again at once: the source opens the file anew when it starts.
  platform::Result<platform::wav::WavReader> reader = platform::wav::WavReader::open(path);
  if (!reader) return std::nullopt;
  return reader->format().sample_rate;
}

float analysis_rate(const audio::enumerator::InputDevice& entry) {
  return std::visit(
      [](const auto& source) -> float {
        using Source = std::decay_t<decltype(source)>;
        if constexpr (std::is_same_v<Source, audio::enumerator::DeviceSource>) {
          return analysis_rate_for(default_input_rate(source));
        } else {
          return analysis_rate_for(wav_header_rate(source.path));
        }
      },
      entry.source);
}

}  // namespace varnel::tuner
