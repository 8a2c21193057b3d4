#include "audio/stream/test_samples.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <vector>

#include "support/wav_writer.h"

using namespace varnel::audio::stream;
using varnel::platform::wav::WavReader;
using varnel::test::le16_samples;
using varnel::test::riff;
using varnel::test::write_temp;

// Decoding and conversion ask whether to stop every few thousand frames; a
// yes ends the work right there, with nothing more read or converted.
TEST(TestSamples, AStopEndsDecodingAndConversionAtOnce) {
  // 20000 frames at 96000 Hz, decoded and then converted to 48000; each
  // sample holds its index, so the reader shows where decoding stopped.
  std::vector<int16_t> s(20000);
  for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(i);
  const std::string path = write_temp("stop.wav", riff().fmt(1, 1, 96000, 16).data(le16_samples(s)).bytes);
  size_t asked = 0;
  const auto load = [&](size_t stop_at, auto&& then) {
    auto reader = WavReader::open(path);
    ASSERT_TRUE(reader) << reader.error().message();
    asked = 0;
    then(load_test_samples(*reader, reader->format(), 48000.0f, [&] { return ++asked == stop_at; }), *reader);
  };

  const size_t decode_asks = (s.size() + kTestStopCheckFrames - 1) / kTestStopCheckFrames;
  size_t all_asks = 0;
  load(std::numeric_limits<size_t>::max(), [&](auto samples, WavReader&) {
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->size(), 10000u);
    all_asks = asked;
  });
  EXPECT_GT(all_asks, decode_asks);  // the conversion asks too
  for (size_t k = 1; k <= all_asks; ++k) {
    load(k, [&](auto samples, WavReader& reader) {
      EXPECT_FALSE(samples) << k;
      EXPECT_EQ(asked, k);
      if (k <= decode_asks) {
        auto next = reader.next_i32();
        ASSERT_TRUE(next && *next) << k;
        EXPECT_EQ(next->value(), int32_t((k - 1) * kTestStopCheckFrames)) << k;
      }
    });
  }
  std::remove(path.c_str());
}
