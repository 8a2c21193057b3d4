#pragma once
// The start-up choice of input: the saved record first, then the WAV file
// named on the command line, else list entry 0 with channels 1 and 2.
//
// Written against any tuner with the members used below, so the choice is
// tested with a stand-in that records its starts (the real one opens devices).

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tuner_state.h"
#include "audio/enumerator/enumerator.h"
#include "audio/enumerator/input_device.h"
#include "platform/log/log.h"

namespace varnel::app {

// Channels 1 and 2: what an input without a saved selection starts with.
inline constexpr uint64_t kDefaultChannelMask = 3;
// The WAV entry sums its one channel whatever the saved mask says.
inline constexpr uint64_t kFileChannelMask = 1;

inline constexpr std::string_view kMissingDeviceName = "missing device name";
inline constexpr std::string_view kCouldNotFindDevice = "could not find device";

template <typename T>
concept RestorableTuner = requires(T& t, std::size_t index, uint64_t mask, Visualization v) {
  { t.devices } -> std::convertible_to<const std::vector<audio::enumerator::InputDevice>&>;
  t.reference_frequency = 440.0f;
  t.set_visualization(v);
  t.start(index, mask);
};

// Applies the stored record, if any. A text that cannot be read is dropped
// without a word; otherwise the reference and the view apply even when the
// device is not found. Returns the warning it logged, if any.
template <RestorableTuner T>
std::optional<std::string_view> restore_tuner_state(T& tuner, const std::optional<std::string>& stored) {
  if (!stored) return std::nullopt;
  auto record = decode_tuner_state(*stored);
  if (!record) return std::nullopt;
  if (record->reference_frequency) tuner.reference_frequency = *record->reference_frequency;
  tuner.set_visualization(record->visualization);

  std::optional<std::string_view> warning;
  if (!record->device_name) {
    warning = kMissingDeviceName;
  } else {
    const uint64_t mask = record->channel_mask.value_or(kDefaultChannelMask);
    // The first entry of that name: the list holds no file entry yet.
    for (const auto& entry : tuner.devices) {
      if (entry.name == *record->device_name) {
        tuner.start(entry.index, mask);
        return std::nullopt;
      }
    }
    warning = kCouldNotFindDevice;
  }
  platform::log::target("varnel::app").warn("Could not restore state {}", *warning);
  return warning;
}

// After the restore: the file, when one was named, becomes the last entry and
// runs with its one channel (replacing whatever the restore started; a failed
// file start is left as it is); else entry 0 with channels 1 and 2 unless an
// input runs already.
template <RestorableTuner T, typename IsRunning>
  requires std::predicate<IsRunning&, const T&>
void start_initial_input(T& tuner, const std::optional<std::string>& file, IsRunning is_running) {
  if (file) {
    const std::size_t index = tuner.devices.size();
    audio::enumerator::add_file_input(tuner.devices, *file);
    tuner.start(index, kFileChannelMask);
  } else if (!is_running(tuner)) {
    tuner.start(0, kDefaultChannelMask);
  }
}

}  // namespace varnel::app
