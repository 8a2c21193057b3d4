#include "audio/enumerator/enumerator.h"

#include <algorithm>

#include "platform/audio_device/audio_device.h"

namespace varnel::audio::enumerator {

namespace ad = platform::audio_device;

namespace {

ad::Device handle_of(const DeviceSource& d) { return ad::Device{d.id, d.is_default}; }

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string utf8_lossy(const std::string& in) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    size_t len = 0;
    uint32_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) len = 1;
    else if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k < len && i + k < n; ++k) {
      const unsigned char b = s[i + k];
      const uint32_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (b < l || b > h) break;
    }
    if (k == len) {
      out.append(in, i, len);
      i += len;
    } else {
      // A maximal invalid prefix becomes one replacement character.
      out += "\xEF\xBF\xBD";
      i += k;
    }
  }
  return out;
}

}  // namespace

InputDevice from_device(size_t index, const DeviceSource& device) {
  InputDevice entry;
  entry.source = device;
  entry.index = index;
  auto name = ad::device_name(handle_of(device));
  entry.name = name.ok() ? *name : "Unknown";
  if (auto configs = ad::supported_input_configs(handle_of(device))) {
    for (const auto& c : *configs) entry.channels = std::max(entry.channels, c.channels);
  }
  return entry;
}

std::vector<InputDevice> enumerate_input_devices() {
  // Whether a device offers input and its channel count come from one
  // reading, and "Default" shares it with its own entry (the same id).
  const ad::ProbeScope probes;
  std::vector<InputDevice> list;
  if (auto def = ad::default_input_device()) {
    InputDevice entry = from_device(0, DeviceSource{def->id, true});
    entry.name = "Default";
    list.push_back(std::move(entry));
  }
  auto all = ad::devices();
  if (!all) return list;
  for (const auto& d : *all) {
    auto configs = ad::supported_input_configs(ad::Device{d.id, false});
    if (!configs || configs->empty()) continue;
    list.push_back(from_device(list.size(), DeviceSource{d.id, false}));
  }
  return list;
}

std::string file_input_name(const std::string& path) {
  // Components as a path walk sees them: empty ones and "." do not count.
  std::string last;
  size_t i = 0;
  while (i <= path.size()) {
    const size_t j = std::min(path.find('/', i), path.size());
    const std::string part = path.substr(i, j - i);
    if (!part.empty() && part != ".") last = part;
    i = j + 1;
  }
  if (last.empty() || last == "..") return "";
  return utf8_lossy(last);
}

void add_file_input(std::vector<InputDevice>& list, const std::string& path) {
  InputDevice entry;
  entry.source = FileSource{path};
  entry.name = file_input_name(path);
  entry.index = list.size();
  entry.channels = 1;
  list.push_back(std::move(entry));
}

}  // namespace varnel::audio::enumerator
