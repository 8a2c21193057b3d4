#pragma once
// The pure rules of the ALSA layer, kept apart so that they test without a
// device: which hints capture, how a name reads, the default configuration.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio_device/audio_device.h"

namespace varnel::platform::audio_device {

// Converter devices (plug, pulse, dsnoop) accept thousands of channels; the
// channel mask has 64 bits, so no more than 64 are ever listed.
inline constexpr unsigned kMaxChannels = 64;

// Periods in a fixed-size stream's buffer: a reader may stall for about three
// blocks before the device overruns.
inline constexpr unsigned kBufferPeriods = 4;

// A hint offers capture when its direction is unset (both) or "Input".
bool hint_offers_capture(std::string_view ioid);

// The first line of the hint's description with the PCM name in brackets:
// "HDA Intel PCH, ALC257 Analog (hw:CARD=PCH,DEV=0)"; the PCM name alone when
// there is no description.
std::string readable_name(std::string_view pcm, std::string_view description);

// The default configuration among the supported ones: 32-bit float when
// offered (else 16-bit, else the widest), two channels when offered (else the
// most), 48000 Hz when in range, else 44100 Hz, else the highest rate.
std::optional<DefaultInputConfig> pick_default_config(const std::vector<SupportedInputConfig>& configs);

}  // namespace varnel::platform::audio_device
