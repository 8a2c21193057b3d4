// The inputs each fuzz target starts from, written here rather than kept as
// files: WAV headers of every kind the reader takes (and a few it refuses),
// settings texts of every form of the notation, and value-building bytes.
#include <string>

#include "fuzz_targets.h"
#include "support/wav_writer.h"

namespace varnel::fuzz {

namespace {

using Inputs = std::vector<std::vector<uint8_t>>;

// Copies the text's bytes one for one, with no terminating zero, as the notation entry points take
// them.
std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Headers the WAV reader takes and some it refuses; wav_reader still reads refused ones sample by
// sample.
Inputs wav_seeds() {
  using test::riff;
  // Eight samples, both ends of the 16-bit range among them, shared as the data of several
  // headers.
  const std::vector<uint8_t> pcm = test::le16_samples({0, 1000, -1000, 32767, -32768, 5, 6, 7});
  // The list varies format code, channel count, rate, bit depth, the extensible form, a chunk
  // before fmt, and a declared data length far beyond the bytes given.
  return {
      test::sine_wav16(440.0, 48000, 300),
      test::sine_wav16(440.0, 44100, 300),
      riff().fmt(1, 2, 96000, 16).data(pcm).bytes,
      riff().fmt(1, 1, 8000, 8).data({0, 128, 255, 1}).bytes,
      riff().fmt(1, 1, 48000, 24).data({1, 2, 3, 4, 5, 6}).bytes,
      riff().fmt(1, 1, 48000, 32).data({1, 2, 3, 4, 5, 6, 7, 8}).bytes,
      riff().fmt(3, 1, 48000, 32).data({0, 0, 128, 63, 0, 0, 128, 191}).bytes,
      riff().fmt_extensible(1, 2, 48000, 16, 16).data(pcm).bytes,
      riff().fmt_extensible(3, 1, 22050, 32, 32).data({0, 0, 0, 63}).bytes,
      riff().tag("LIST").u32(3).raw({1, 2, 3, 0}).fmt(1, 1, 30, 16).data(pcm).bytes,
      riff().fmt(1, 1, 28, 16).data(pcm, 0xFFFFFFF0u).bytes,
      riff().fmt(1, 1, 0, 16).data(pcm).bytes,
      riff().fmt(1, 3, 12345, 16).data(pcm).bytes,
  };
}

// Records with Some and None, nested comments, integer bases and separators, special floats, maps,
// escapes, raw strings and nested options.
Inputs notation_texts() {
  return {
      bytes_of("(device_name:Some(\"hw:CARD=PCH,DEV=0\"),channel_mask:Some(3),reference_frequency:Some(442.5),"
               "visualization:XY)"),
      bytes_of("(device_name:None,channel_mask:None,reference_frequency:None,visualization:None)"),
      bytes_of("// settings\n(\n  a: 0x2a, b: 0o52, c: 0b101010, d: 1_000, e: -7, /* nested /* c */ */\n)"),
      bytes_of("[440.0, 2.5e-3, .5, inf, -inf, NaN, 1e30, -0.0,]"),
      bytes_of("{\"key\": 'a', 2: '\\n', \"u\": \"\\u{1F3B5} \\\" \\\\ \\0\"}"),
      bytes_of("Name(1, \"x\", r\"raw\", r#\"raw with \"quotes\"\"#, ())"),
      bytes_of("Some(Some(None))"),
  };
}

// Bytes that make_value turns into a value; Bytes yields zeros once these run out, so a short seed
// still builds a whole value.
Inputs round_trip_seeds() {
  return {
      {5, 4, 'a', 3, 1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 0xB8, 1, 0x43, 0xDD, 0x40, 0, 4, 3, 1},
      {4, 4, 5, 0, 2, 2, 0xFF, 0x00, 2, 3, 'x', '"', '\\'},
      {1, 0x7F, 0xC0, 0, 0},
      {2, 6, 0xC3, 0xA9, 0xE2, 0x80, 0x8B, 0xFF},
  };
}

}  // namespace

// Built once on first call; each entry's name is also the directory under regressions/ that the
// replay test reads.
const std::vector<Target>& targets() {
  static const std::vector<Target> all = {
      {"wav_reader", wav_reader, wav_seeds},
      {"notation_read", notation_read, notation_texts},
      {"notation_round_trip", notation_round_trip, round_trip_seeds},
  };
  return all;
}

}  // namespace varnel::fuzz
