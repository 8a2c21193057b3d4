#pragma once
// Small WAV files written by the tests themselves, with every field under
// the test's control so that broken and hostile headers are easy to make.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "support/files.h"

namespace varnel::test {

struct WavBytes {
  std::vector<uint8_t> bytes;

  WavBytes& tag(const char* four) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(four[i]));
    return *this;
  }
  WavBytes& u16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
    return *this;
  }
  WavBytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  WavBytes& raw(const std::vector<uint8_t>& b) {
    for (uint8_t v : b) bytes.push_back(v);
    return *this;
  }
  // A plain 16-byte fmt chunk (or `len` bytes with an 18-byte layout's cbSize).
  WavBytes& fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t container_bytes = 0) {
    if (!container_bytes) container_bytes = uint16_t((bits + 7) / 8);
    const uint16_t align = uint16_t(channels * container_bytes);
    return tag("fmt ").u32(16).u16(format).u16(channels).u32(rate).u32(align * rate).u16(align).u16(bits);
  }
  // A WAVEFORMATEXTENSIBLE fmt chunk with the subformat's tag.
  WavBytes& fmt_extensible(uint16_t subformat, uint16_t channels, uint32_t rate, uint16_t bits,
                           uint16_t valid_bits, uint16_t cb_size = 22) {
    const uint16_t align = uint16_t(channels * (bits / 8));
    tag("fmt ").u32(40).u16(0xFFFE).u16(channels).u32(rate).u32(align * rate).u16(align).u16(bits);
    u16(cb_size).u16(valid_bits).u32(3).u16(subformat);
    return raw({0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  }
  WavBytes& data(const std::vector<uint8_t>& payload, uint32_t declared) {
    return tag("data").u32(declared).raw(payload);
  }
  WavBytes& data(const std::vector<uint8_t>& payload) { return data(payload, uint32_t(payload.size())); }
};

inline WavBytes riff() {
  WavBytes w;
  w.tag("RIFF").u32(0).tag("WAVE");
  return w;
}

inline std::vector<uint8_t> le16_samples(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b;
  for (int16_t v : s) {
    b.push_back(uint8_t(uint16_t(v)));
    b.push_back(uint8_t(uint16_t(v) >> 8));
  }
  return b;
}

// A 16-bit mono WAV of a sine of `hz`, `frames` long at `rate`.
inline std::vector<uint8_t> sine_wav16(double hz, uint32_t rate, size_t frames, double amplitude = 12000.0) {
  std::vector<int16_t> samples(frames);
  for (size_t i = 0; i < frames; ++i)
    samples[i] = int16_t(std::lround(amplitude * std::sin(2.0 * M_PI * hz * double(i) / double(rate))));
  return riff().fmt(1, 1, rate, 16).data(le16_samples(samples)).bytes;
}

// Writes the bytes to a file of that name in the test program's own
// folder (removed as it exits).
inline std::string write_temp(const std::string& name, const std::vector<uint8_t>& bytes) {
  return write_file(test_temp_dir() / name, bytes).string();
}

// Like write_temp, with a hole of `hole` bytes between `head` and `tail`: a
// file of gigabytes that takes almost nothing on disk.
inline std::string write_temp_sparse(const std::string& name, const std::vector<uint8_t>& head, uint64_t hole,
                                     const std::vector<uint8_t>& tail) {
  const std::string path = write_temp(name, head);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  const off_t at = off_t(head.size() + hole);
  if (fd < 0 || ::ftruncate(fd, at) != 0 ||
      (!tail.empty() && ::pwrite(fd, tail.data(), tail.size(), at) != ssize_t(tail.size())))
    std::filesystem::remove(path);  // the test's open then fails
  if (fd >= 0) ::close(fd);
  return path;
}

}  // namespace varnel::test
