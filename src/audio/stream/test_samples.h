#pragma once
// The WAV test source's samples: the file's first channel, decoded once and
// converted once to the analysis rate before anything plays. What a file may
// make us hold is bounded from its header and its size, checked when the
// source starts, before anything is allocated.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/error/error.h"
#include "platform/wav/wav_reader.h"

namespace varnel::audio::stream {

// Samples per push, and per call of the converter.
inline constexpr size_t kTestStreamChunk = 1024;
// The longest file played.
inline constexpr uint64_t kMaxTestSeconds = 600;
// The most first-channel samples decoded from one file (256 MiB as floats):
// ten minutes at rates up to 111 kHz.
inline constexpr uint64_t kMaxTestFrames = uint64_t{1} << 26;
// How often decoding and conversion ask whether to stop, in frames.
inline constexpr size_t kTestStopCheckFrames = 4096;

inline constexpr const char* kTestFileTooLong = "The file is longer than ten minutes.";
inline constexpr const char* kTestFileTooLarge = "The file holds too many samples: more than 67108864 per channel.";

// The frames the file can give: its samples on disk over the channels, a
// frame cut short counted (its first sample is kept).
uint64_t test_frames(const platform::wav::WavReader& reader);

// Whether the file can play at `rate`: the converter takes its rate when the
// two differ (its own text when not), it lasts at most ten minutes, and it
// holds at most kMaxTestFrames frames.
platform::Result<void> check_test_file(const platform::wav::WavReader& reader, float rate);

// Asked before every kTestStopCheckFrames frames of decoding and of
// conversion, and while the converter is made; true ends the work at once.
using TestStopCheck = std::function<bool()>;

// Decodes the first channel of `format` (at most test_frames samples, so a
// file that grows after the check cannot make more) and converts it to
// `rate` when the file's rate differs. Absent when the converter cannot be
// made or `stop` said so.
std::optional<std::vector<float>> load_test_samples(platform::wav::WavReader& reader,
                                                    const platform::wav::WavFormat& format, float rate,
                                                    const TestStopCheck& stop = {});

}  // namespace varnel::audio::stream
