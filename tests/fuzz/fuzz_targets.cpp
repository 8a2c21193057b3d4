#include "fuzz_targets.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "audio/stream/test_samples.h"
#include "platform/notation/reader.h"
#include "platform/notation/value.h"
#include "platform/notation/writer.h"
#include "platform/wav/wav_reader.h"
#include "tuner/analysis_rate.h"

namespace varnel::fuzz {

namespace {

namespace notation = platform::notation;
using platform::wav::SampleKind;
using platform::wav::WavReader;

[[noreturn]] void broken(const std::string& what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what.c_str());
  std::abort();
}

// The bytes as a file the reader opens by name, like any other: a memory
// file, reached through /proc.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(::memfd_create("fuzz.wav", MFD_CLOEXEC)) {
    if (fd_ < 0) broken("memfd_create");
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::write(fd_, data + done, size - done);
      if (n <= 0) broken("write to the memory file");
      done += size_t(n);
    }
  }
  ~MemoryFile() { ::close(fd_); }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// Reads bytes off the front of the input; zeros once it runs out.
struct Bytes {
  const uint8_t* data;
  size_t size;
  uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  template <typename T>
  T take() {
    T v{};
    for (size_t i = 0; i < sizeof(T); ++i) v = T(uint64_t(v) << 8 | byte());
    return v;
  }
};

std::string identifier(Bytes& in) {
  static constexpr std::string_view kFirst = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
  static constexpr std::string_view kRest = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
  std::string s(1, kFirst[in.byte() % kFirst.size()]);
  for (size_t n = in.byte() % 8; n > 0; --n) s += kRest[in.byte() % kRest.size()];
  // "inf" and "NaN" are float literals in the notation, not names; no saved
  // value is named so.
  if (s == "inf" || s == "NaN") s += '_';
  return s;
}

// A value the savers' makers can build: numbers, floats of any bit pattern,
// strings of any bytes, names, options and records, nested a few deep.
notation::Value make_value(Bytes& in, int depth) {
  const int kinds = depth > 0 ? 6 : 4;
  switch (in.byte() % kinds) {
    case 0: return notation::Value::unsigned_integer(in.take<uint64_t>());
    case 1: {
      const uint32_t bits = in.take<uint32_t>();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      return notation::Value::float32(f);
    }
    case 2: {
      std::string text;
      for (size_t n = in.byte() % 16; n > 0; --n) text += char(in.byte());
      return notation::Value::string(std::move(text));
    }
    case 3: return in.byte() % 2 ? notation::Value::none() : notation::Value::name(identifier(in));
    case 4: return notation::Value::some(make_value(in, depth - 1));
    default: {
      notation::Value record = notation::Value::record(in.byte() % 2 ? identifier(in) : "");
      for (size_t n = in.byte() % 5; n > 0; --n) {
        std::string field = identifier(in);
        record.add_field(std::move(field), make_value(in, depth - 1));
      }
      return record;
    }
  }
}

void check_reads_back(const notation::Value& value) {
  const std::string written = notation::write(value);
  auto again = notation::read(written);
  if (!again) broken("written text does not read: " + written + " (" + again.error().message() + ")");
  if (!(*again == value)) broken("written text reads as another value: " + written);
  if (notation::write(*again) != written) broken("second write differs: " + written);
}

}  // namespace

int wav_reader(const uint8_t* data, size_t size) {
  MemoryFile file(data, size);
  auto reader = WavReader::open(file.path());
  if (!reader) return 0;
  const float rate = tuner::analysis_rate_for(reader->format().sample_rate);
  if (!audio::stream::check_test_file(*reader, rate)) {
    // Refused files are read sample by sample all the same: the reader alone
    // must hold up.
    for (uint64_t n = 0; n <= reader->len_in_file(); ++n) {
      const bool more = reader->format().sample_format == SampleKind::Float ? reader->next_f32().has_value()
                                                                             : reader->next_i32().has_value();
      if (!more) break;
    }
    return 0;
  }
  const uint64_t frames = audio::stream::test_frames(*reader);
  auto samples = audio::stream::load_test_samples(*reader, reader->format(), rate);
  if (!samples) broken("a checked file's converter could not be made");
  // Never more than ten minutes at the analysis rate, whatever the header said.
  const double bound = double(frames) / std::max(1u, reader->format().sample_rate) * rate + 1.0;
  if (double(samples->size()) > bound) broken("more samples than the file's length gives");
  // Unconverted integers stay within full scale.
  if (reader->format().sample_format == SampleKind::Int && uint32_t(rate) == reader->format().sample_rate) {
    for (float s : *samples)
      if (!(std::fabs(s) <= 1.0f)) broken("integer sample beyond full scale");
  }
  return 0;
}

int notation_read(const uint8_t* data, size_t size) {
  auto value = notation::read(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  (void)value->as_u64();
  (void)value->as_f32();
  (void)value->some_content();
  check_reads_back(*value);
  return 0;
}

int notation_round_trip(const uint8_t* data, size_t size) {
  Bytes in{data, size};
  check_reads_back(make_value(in, 4));
  return 0;
}

}  // namespace varnel::fuzz
