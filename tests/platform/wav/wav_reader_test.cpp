/*
 * Exercises WavReader::open and its sample iterators on WAV files built byte by byte and written
 * to temporary files. The covered cases are integer depths widened to int32, float and extensible
 * formats, and skipping of unknown chunks. They also cover the exact message for each malformed
 * header, sparse files with huge chunks before the data, paths that are not regular files, and a
 * data chunk longer than the file. Iteration yields a Result per sample and then nullopt at the
 * end.
 */
#include "platform/wav/wav_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "support/proc_io.h"
#include "support/wav_writer.h"

using namespace varnel::platform::wav;
using varnel::test::le16_samples;
using varnel::test::riff;
using varnel::test::write_temp;

namespace {

// Collects samples until the reader ends (nullopt) or yields an error Result. The error itself is
// dropped, so a caller sees only the good samples before it.
std::vector<int32_t> all_i32(WavReader& r) {
  std::vector<int32_t> out;
  while (auto s = r.next_i32()) {
    if (!*s) break;
    out.push_back(s->value());
  }
  return out;
}

// Returns "(opened)" on success, so a case that wrongly opens fails its message comparison instead
// of passing silently.
std::string open_error(const std::string& name, const std::vector<uint8_t>& bytes) {
  auto r = WavReader::open(write_temp(name, bytes));
  return r ? "(opened)" : r.error().message();
}

}  // namespace

TEST(WavReader, ReadsEveryIntegerDepthAsSigned32) {
  struct Case {
    uint16_t bits;
    std::vector<uint8_t> payload;
    std::vector<int32_t> want;
  };
  // 8-bit samples are unsigned with 0x80 as zero: 0x00 gives -128 and 0xFF gives 127. Wider depths
  // are signed little-endian; for 24 bits, FF FF FF sign-extends to -1.
  const Case cases[] = {
      {8, {0x00, 0x80, 0xFF}, {-128, 0, 127}},
      {16, {0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F}, {-32768, 0, 32767}},
      {24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {-8388608, -1, 8388607}},
      {32, {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x7F}, {INT32_MIN, 1, INT32_MAX}},
  };
  for (const auto& c : cases) {
    // The fmt arguments are format, channels, rate and bits. Format 1 is read as SampleKind::Int
    // and format 3 as Float.
    auto bytes = riff().fmt(1, 1, 48000, c.bits).data(c.payload).bytes;
    auto r = WavReader::open(write_temp("depth.wav", bytes));
    ASSERT_TRUE(r) << c.bits << ": " << r.error().message();
    EXPECT_EQ(r->format().bits_per_sample, c.bits);
    EXPECT_EQ(r->format().sample_format, SampleKind::Int);
    EXPECT_EQ(r->format().sample_rate, 48000u);
    // Three samples in each payload: 3, 6, 9 and 12 bytes at 8, 16, 24 and 32 bits.
    EXPECT_EQ(r->len(), 3u);
    EXPECT_EQ(all_i32(*r), c.want) << c.bits << " bits";
    // Once exhausted, the reader keeps returning nullopt.
    EXPECT_EQ(r->next_i32(), std::nullopt);
  }
}

TEST(WavReader, ReadsFloatAndExtensibleAndSkipsOtherChunks) {
  std::vector<uint8_t> payload(8);
  const float f[2] = {0.5f, -3.0f};
  std::memcpy(payload.data(), f, 8);
  {
    // A float file with a list chunk of odd length (padded) before the data.
    auto bytes = riff().fmt(3, 2, 44100, 32).tag("LIST").u32(3).raw({1, 2, 3, 0}).data(payload).bytes;
    auto r = WavReader::open(write_temp("float.wav", bytes));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->format().channels, 2);
    EXPECT_EQ(r->format().sample_format, SampleKind::Float);
    EXPECT_EQ(r->next_f32()->value(), 0.5f);
    EXPECT_EQ(r->next_f32()->value(), -3.0f);
    EXPECT_EQ(r->next_f32(), std::nullopt);
  }
  {
    auto bytes = riff().fmt_extensible(3, 2, 48000, 32, 32).data(payload).bytes;
    auto r = WavReader::open(write_temp("ext_float.wav", bytes));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->format().sample_format, SampleKind::Float);
    EXPECT_EQ(r->next_f32()->value(), 0.5f);
  }
  {
    // The bytes 01 00 80 read little-endian as 0x800001, which sign-extends to -8388608 + 1 =
    // -8388607.
    auto bytes = riff().fmt_extensible(1, 1, 96000, 24, 24).data({0x01, 0x00, 0x80}).bytes;
    auto r = WavReader::open(write_temp("ext_pcm.wav", bytes));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->format().sample_rate, 96000u);
    EXPECT_EQ(all_i32(*r), std::vector<int32_t>{-8388607});
  }
}

TEST(WavReader, ReportsEveryHeaderError) {
  using B = varnel::test::WavBytes;
  const std::vector<uint8_t> pcm2 = le16_samples({1, 2});
  // fmt chunk with fields given one by one: format, channels, rate, byte
  // rate, block align, bits.
  auto fmt_fields = [](uint16_t format, uint16_t ch, uint32_t rate, uint32_t byte_rate, uint16_t align,
                       uint16_t bits) { return B().tag("fmt ").u32(16).u16(format).u16(ch).u32(rate).u32(byte_rate).u16(align).u16(bits).bytes; };
  // An extensible fmt chunk whose length claims almost 4 GiB.
  std::vector<uint8_t> long_fmt = B().fmt_extensible(1, 1, 8000, 16, 16).bytes;
  // Bytes 4 to 7 of the standalone chunk are its length field after the "fmt " tag. All 0xFF
  // claims a length the file cannot back, and the reader reports a short read.
  for (int i = 4; i < 8; ++i) long_fmt[i] = 0xFF;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string want;
  };
  const std::string ill = "Ill-formed WAVE file: ";
  // Several cases break one fmt field against the others. "bits exceed container" gives 16 bits
  // with a block align of 1 byte. "inconsistent" gives a byte rate of 9999 where 8000 * 2 = 16000
  // is expected. The size cases give fmt lengths of 14 (below 16), 20, or 18 with a cbSize that
  // does not fit the format.
  const std::vector<Case> cases = {
      {"empty", {}, "Failed to read enough bytes."},
      {"short header", B().tag("RIFF").u32(0).bytes, "Failed to read enough bytes."},
      {"no riff", B().tag("RIFX").u32(0).tag("WAVE").bytes, ill + "no RIFF tag found"},
      {"no wave", B().tag("RIFF").u32(0).tag("AVI ").bytes, ill + "no WAVE tag found"},
      {"data first", riff().data(pcm2).bytes, ill + "missing fmt chunk"},
      {"no chunks", riff().bytes, "Failed to read enough bytes."},
      {"zero channels", riff().raw(fmt_fields(1, 0, 8000, 16000, 2, 16)).data(pcm2).bytes,
       ill + "file contains zero channels"},
      {"zero bits", riff().raw(fmt_fields(1, 1, 8000, 16000, 2, 0)).data(pcm2).bytes, ill + "bits per sample is 0"},
      {"bits not multiple of 8", riff().raw(fmt_fields(1, 1, 8000, 16000, 2, 12)).data(pcm2).bytes,
       ill + "bits per sample is not a multiple of 8"},
      {"bits exceed container", riff().raw(fmt_fields(1, 1, 8000, 8000, 1, 16)).data(pcm2).bytes,
       ill + "sample bits exceeds size of sample"},
      {"inconsistent", riff().raw(fmt_fields(1, 1, 8000, 9999, 2, 16)).data(pcm2).bytes,
       ill + "inconsistent fmt chunk"},
      {"int too wide", riff().raw(fmt_fields(1, 1, 8000, 64000, 8, 64)).data(pcm2).bytes,
       ill + "bits per sample is not 8 or 16"},
      {"float not 32", riff().raw(fmt_fields(3, 1, 8000, 64000, 8, 64)).data(pcm2).bytes,
       ill + "bits per sample is not 32"},
      {"fmt too small", riff().tag("fmt ").u32(14).raw(std::vector<uint8_t>(14)).bytes,
       ill + "invalid fmt chunk size"},
      {"fmt odd size", riff().tag("fmt ").u32(20).u16(1).u16(1).u32(8000).u32(16000).u16(2).u16(16).u32(0).bytes,
       ill + "unexpected fmt chunk size"},
      {"float cb size", riff().tag("fmt ").u32(18).u16(3).u16(1).u32(8000).u32(32000).u16(4).u16(32).u16(4).bytes,
       ill + "unexpected WAVEFORMATEX size"},
      {"extensible cb size", riff().fmt_extensible(1, 1, 8000, 16, 16, 20).data(pcm2).bytes,
       ill + "unexpected WAVEFORMATEXTENSIBLE size"},
      {"extensible too short", riff().tag("fmt ").u32(18).u16(0xFFFE).u16(1).u32(8000).u32(16000).u16(2).u16(16).u16(0).bytes,
       ill + "unexpected fmt chunk size"},
      {"data not whole samples", riff().fmt(1, 1, 8000, 16).data({1, 2, 3}).bytes,
       ill + "data chunk length is not a multiple of sample size"},
      {"data not whole frames", riff().fmt(1, 2, 8000, 16).data(le16_samples({1, 2, 3})).bytes,
       ill + "invalid data chunk length"},
      {"adpcm", riff().fmt(2, 1, 8000, 16).data(pcm2).bytes, "The wave format of the file is not supported."},
      {"extensible other subformat", riff().fmt_extensible(2, 1, 8000, 16, 16).data(pcm2).bytes,
       "The wave format of the file is not supported."},
      // A chunk length the file does not back: found out while skipping.
      {"hostile chunk length", riff().tag("JUNK").u32(0xFFFFFFF0).raw({1, 2, 3, 4}).bytes,
       "Failed to read enough bytes."},
      {"hostile fmt length", riff().raw(long_fmt).data(pcm2).bytes, "Failed to read enough bytes."},
  };
  // Every case must fail with exactly its message; a file that opens yields "(opened)" and fails
  // the comparison.
  for (const auto& c : cases) EXPECT_EQ(open_error("bad.wav", c.bytes), c.want) << c.name;
}

// Chunks before the data are passed over, not read: a 3 GiB one costs
// nothing, and one longer than the file is found out at once. The files are
// sparse; what the process reads shows whether the hole was read through.
TEST(WavReader, PassesOverChunksBeforeTheDataAndRefusesOnesPastTheEnd) {
  // One second of a 440 Hz tone of amplitude 12000 at 48000 Hz; want holds the same samples
  // widened to int32.
  std::vector<int16_t> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(std::lround(12000 * std::sin(2 * M_PI * 440 * i / 48000.0)));
  const std::vector<int32_t> want(tone.begin(), tone.end());
  // A data chunk alone, with no RIFF header; it is written after the hole.
  const auto data = varnel::test::WavBytes().data(le16_samples(tone)).bytes;
  const struct {
    const char* name;
    uint32_t junk;  // the chunk's length; the hole is that padded to even
    bool opens;
  } cases[] = {
      {"3 GiB junk", 3u << 30, true},
      {"odd junk past the read buffer", 8191, true},
      {"4 GiB junk in a 3 GiB file", 0xFFFFFFFF, false},
  };
  for (const auto& c : cases) {
    // An odd junk length is padded to even: 8191 gives a hole of 8192. For the 4 GiB claim, the
    // hole is only 3 GiB, so the chunk runs past the file's end.
    const uint64_t hole = c.opens ? uint64_t(c.junk) + (c.junk & 1) : 3ull << 30;
    const std::string path =
        varnel::test::write_temp_sparse("sparse.wav", riff().fmt(1, 1, 48000, 16).tag("junk").u32(c.junk).bytes, hole, data);
    const uint64_t before = varnel::test::bytes_read_by_process();
    auto r = WavReader::open(path);
    if (c.opens) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message();
      EXPECT_EQ(all_i32(*r), want) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      // A chunk that runs past the end of the file fails as a short read.
      EXPECT_EQ(r.error().message(), kShortRead) << c.name;
    }
    // Less than 1 MiB read across a hole of up to 3 GiB shows the chunk was skipped by seeking,
    // not read through.
    EXPECT_LT(varnel::test::bytes_read_by_process() - before, 1u << 20) << c.name;
    std::remove(path.c_str());
  }
}

// The messages are the system's texts for a missing path and for a directory.
TEST(WavReader, OpenFailureGivesTheSystemText) {
  auto r = WavReader::open("/nonexistent/varnel/none.wav");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "No such file or directory");
  auto dir = WavReader::open("/");
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().message(), "Is a directory");
}

// A FIFO with no writer would block a plain open for ever.
TEST(WavReader, RefusesWhatIsNotARegularFileWithoutBlocking) {
  // write_temp supplies a temporary path. The file is removed so that a FIFO can take its name.
  const std::string fifo = write_temp("fifo.wav", {});
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The FIFO and /dev/null, a character device, are both refused with kNotRegularFile rather than
  // read or waited on.
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    auto r = WavReader::open(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().message(), kNotRegularFile) << path;
  }
  std::remove(fifo.c_str());
}

TEST(WavReader, TruncatedOrHostileDataEndsEarly) {
  // The header promises 0xFFFFFFFE bytes; five samples and half of one are there.
  auto payload = le16_samples({10, 20, 30, 40, 50});
  payload.push_back(0x01);
  // The data chunk claims 0xFFFFFFFE bytes, while 11 bytes actually follow it in the file.
  auto bytes = riff().fmt(1, 1, 8000, 16).data(payload, 0xFFFFFFFE).bytes;
  auto r = WavReader::open(write_temp("cut.wav", bytes));
  ASSERT_TRUE(r) << r.error().message();
  // len comes from the header: 0xFFFFFFFE bytes / 2 bytes per sample = 0x7FFFFFFF.
  EXPECT_EQ(r->len(), 0x7FFFFFFFu);
  // Of the 11 bytes present, 5 whole 16-bit samples fit; the odd byte does not count.
  EXPECT_EQ(r->len_in_file(), 5u);  // what the file's size leaves for samples
  std::vector<int32_t> got;
  std::optional<varnel::platform::Result<int32_t>> s;
  while ((s = r->next_i32()) && *s) got.push_back(s->value());
  EXPECT_EQ(got, (std::vector<int32_t>{10, 20, 30, 40, 50}));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->error().message(), "Failed to read enough bytes.");
  // After the error, the reader yields nullopt rather than another error.
  EXPECT_EQ(r->next_i32(), std::nullopt);  // the reader stays at its end
}
