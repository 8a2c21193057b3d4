#pragma once
// One entry of the input list.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace varnel::audio::enumerator {

// A system device: the audio layer's id and the mark of the default entry.
struct DeviceSource {
  uint32_t id = 0;
  bool is_default = false;
  bool operator==(const DeviceSource&) const = default;
};

// A WAV file, its path exactly as the command line holds it.
struct FileSource {
  std::string path;
  bool operator==(const FileSource&) const = default;
};

using InputSource = std::variant<DeviceSource, FileSource>;

struct InputDevice {
  InputSource source;
  std::string name;
  size_t index = 0;
  uint16_t channels = 0;  // largest input channel count; 1 for a file, 0 when unusable
  bool operator==(const InputDevice&) const = default;
};

}  // namespace varnel::audio::enumerator
