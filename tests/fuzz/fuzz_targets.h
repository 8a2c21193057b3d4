#pragma once
// The fuzz targets' entry points, shared by the libFuzzer programs (one per
// target, build/fuzz) and by the ordinary suite, which replays the seeds and
// every input that ever failed through the same functions. A broken
// property aborts, as a sanitizer report would.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnel::fuzz {

// A WAV file: the reader's header and samples, then the test source's
// checks and, when they pass, its decoding and conversion.
int wav_reader(const uint8_t* data, size_t size);
// Settings text: the notation reader, and for what it accepts, write then
// read again to the same value.
int notation_read(const uint8_t* data, size_t size);
// Values built the way the settings are saved, from the bytes: written and
// read back to the same value.
int notation_round_trip(const uint8_t* data, size_t size);

struct Target {
  std::string name;
  int (*run)(const uint8_t* data, size_t size);
  std::vector<std::vector<uint8_t>> (*seeds)();
};

// Every target, with the seed inputs it starts from.
const std::vector<Target>& targets();

}  // namespace varnel::fuzz
