#pragma once
// The input list: "Default", then every device that offers input in the
// system's order, and the WAV file entry when one is added. Built once.

#include <string>
#include <vector>

#include "audio/enumerator/input_device.h"

namespace varnel::audio::enumerator {

// The entry of one device. Never fails: a name that cannot be read is
// "Unknown", configurations that cannot be read give 0 channels.
InputDevice from_device(size_t index, const DeviceSource& device);

// "Default" (when the system names a default input device), then every
// device whose input configurations can be read and are not empty.
std::vector<InputDevice> enumerate_input_devices();

// The last normal component of the path ("" for a root, "." or ".."),
// trailing separators ignored, invalid UTF-8 replaced by U+FFFD.
std::string file_input_name(const std::string& path);

// Appends the file entry (1 channel) with index = the list's length.
void add_file_input(std::vector<InputDevice>& list, const std::string& path);

}  // namespace varnel::audio::enumerator
