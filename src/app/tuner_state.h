#pragma once
// The saved settings record, stored under the key `tuner_state` as one line
// of the notation: (device_name:Some("Default"),channel_mask:Some(3),
// reference_frequency:Some(440.0),visualization:None).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error/error.h"
#include "tuner/visualization.h"

namespace varnel::app {

using tuner::Visualization;

inline constexpr std::string_view kTunerStateKey = "tuner_state";

struct TunerState {
  std::optional<std::string> device_name;
  std::optional<uint64_t> channel_mask;
  std::optional<float> reference_frequency;
  Visualization visualization = Visualization::None;

  bool operator==(const TunerState&) const = default;
};

// The compact stored text: fields in the order above, no record name, no
// blanks.
std::string encode_tuner_state(const TunerState& state);

// Reads a stored text. Fields may come in any order (a trailing "," allowed),
// the record may be named `TunerState`, unknown fields are skipped (but must
// be well formed), missing ones take their defaults; a field given twice, a
// value of the wrong kind, another record name or anything but blanks and
// comments after the record fail the whole reading.
platform::Result<TunerState> decode_tuner_state(std::string_view text);

}  // namespace varnel::app
