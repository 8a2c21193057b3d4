#pragma once
// Our WAV reader: RIFF/WAVE header, fmt (PCM and IEEE float, also inside
// WAVEFORMATEXTENSIBLE), the data chunk; other chunks are seeked over, and
// one that runs past the end of the file ends the header early. Samples
// are read one at a time in file order through a read buffer, so memory
// never depends on a length field of the file: a short file simply ends.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error/error.h"

namespace varnel::platform::wav {

enum class SampleKind { Int, Float };

struct WavFormat {
  uint16_t channels = 0;
  uint32_t sample_rate = 0;
  uint16_t bits_per_sample = 0;
  SampleKind sample_format = SampleKind::Int;
};

// The error texts the user sees.
inline constexpr const char* kShortRead = "Failed to read enough bytes.";
inline constexpr const char* kUnsupported = "The wave format of the file is not supported.";
inline constexpr const char* kNotRegularFile = "Not a regular file: only a WAV file can be played.";
Error format_error(const char* reason);  // "Ill-formed WAVE file: " + reason

class WavReader {
 public:
  static constexpr size_t kReadBuffer = 8192;

  // Opens the file and reads the header up to the first data sample. Only a
  // regular file is read; anything else (a FIFO, a device) is refused without
  // blocking on it.
  static Result<WavReader> open(const std::string& path);

  WavReader(WavReader&&) noexcept;
  WavReader& operator=(WavReader&&) noexcept;
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;
  ~WavReader();

  const WavFormat& format() const { return format_; }
  // The sample count the header promises (the file may hold fewer).
  uint32_t len() const { return num_samples_; }
  // The sample count the file can really hold: the header's, cut to what the
  // file's size leaves after the header (a sample cut short not counted).
  uint64_t len_in_file() const;

  // The next sample: nullopt at the end of the data, an error for a sample
  // cut short or a failed read. After an error every read gives the end.
  // Integer files (8-bit ones centred on 0) read with next_i32, float files
  // with next_f32; the other call reports an unsupported format.
  std::optional<Result<int32_t>> next_i32();
  std::optional<Result<float>> next_f32();

 private:
  WavReader() = default;
  Result<void> read_header();
  Result<void> read_fmt(uint32_t len);
  Result<void> read_exact(uint8_t* out, size_t n);
  Result<void> skip(uint64_t n);
  // Reads one sample's container into sample_bytes_; false at the end.
  std::optional<Result<void>> next_raw();

  int fd_ = -1;
  uint64_t file_size_ = 0;
  uint64_t consumed_ = 0;     // bytes of the file handed out or skipped
  uint64_t data_offset_ = 0;  // where the first sample starts
  std::vector<uint8_t> buffer_;
  size_t begin_ = 0, end_ = 0;
  WavFormat format_;
  uint16_t bytes_per_sample_ = 0;
  uint32_t num_samples_ = 0;
  uint32_t samples_read_ = 0;
  bool failed_ = false;
  uint8_t sample_bytes_[8] = {};
};

}  // namespace varnel::platform::wav
