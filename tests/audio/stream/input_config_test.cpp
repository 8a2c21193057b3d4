/*
 * Tests choose_input_config and required_channel_count. The cases order the selection keys: enough
 * channels, a maximum rate reaching the analysis rate, a buffer minimum below 48000 × 1024 /
 * stream rate, a reported buffer range, F32, the larger sample, the rate closer above, fewer
 * sufficient channels, then the later entry on a full tie. An empty list or an inverted rate range
 * gives no configuration.
 */
#include <gtest/gtest.h>

#include "audio/stream/input_config.h"

namespace ad = varnel::platform::audio_device;
using ad::SampleFormat;
using varnel::audio::stream::choose_input_config;
using varnel::audio::stream::required_channel_count;

namespace {

// Builds a configuration of channels, minimum and maximum rate, buffer range (14 to 4096 unless
// given) and format.
ad::SupportedInputConfig cfg(uint16_t ch, uint32_t lo, uint32_t hi, SampleFormat f,
                             std::optional<ad::BufferSizeRange> buf = ad::BufferSizeRange{14, 4096}) {
  return ad::SupportedInputConfig{ch, lo, hi, buf, f};
}

}  // namespace

TEST(ChooseInputConfig, EachKeyComponentDecidesInItsOrder) {
  struct Case {
    const char* what;
    std::vector<ad::SupportedInputConfig> configs;
    uint16_t required;
    size_t expected;  // index into configs
  };
  // The buffer bound is strict: at a stream rate of 48000 it is 1024, so minimum 1023 passes and
  // 1024 fails; at 96000 it is 512, so 511 passes.
  const Case cases[] = {
      {"enough channels beats everything else",
       {cfg(2, 48000, 48000, SampleFormat::F32), cfg(1, 8000, 8000, SampleFormat::U8, std::nullopt)}, 1, 0},
      {"enough channels, reversed", {cfg(1, 48000, 48000, SampleFormat::F32), cfg(2, 8000, 8000, SampleFormat::U8)}, 2, 1},
      {"maximum rate reaching the analysis rate",
       {cfg(2, 44100, 44100, SampleFormat::F32), cfg(2, 8000, 96000, SampleFormat::F32)}, 2, 1},
      {"buffer minimum below 1024 at the stream rate",
       {cfg(2, 8000, 96000, SampleFormat::F32, ad::BufferSizeRange{1024, 4096}),
        cfg(2, 8000, 96000, SampleFormat::I16, ad::BufferSizeRange{1023, 4096})}, 2, 1},
      {"a reported range beats none",
       {cfg(2, 8000, 96000, SampleFormat::I32), cfg(2, 8000, 96000, SampleFormat::F32, std::nullopt)}, 2, 0},
      {"bound 512 when 96000 Hz is the lowest rate",
       {cfg(2, 96000, 96000, SampleFormat::F32, ad::BufferSizeRange{512, 4096}),
        cfg(2, 96000, 96000, SampleFormat::I16, ad::BufferSizeRange{511, 4096})}, 2, 1},
      {"32-bit float next", {cfg(2, 8000, 96000, SampleFormat::F32), cfg(2, 8000, 96000, SampleFormat::F64)}, 2, 0},
      {"then the larger sample", {cfg(2, 8000, 96000, SampleFormat::I16), cfg(2, 8000, 96000, SampleFormat::I32)}, 2, 1},
      {"then the rate closer above",
       {cfg(2, 96000, 96000, SampleFormat::F32), cfg(2, 88200, 88200, SampleFormat::F32),
        cfg(2, 192000, 192000, SampleFormat::F32)}, 2, 1},
      {"then fewer channels that still suffice",
       {cfg(2, 8000, 96000, SampleFormat::F32), cfg(8, 8000, 96000, SampleFormat::F32)}, 1, 0},
      {"a complete tie goes to the later", {cfg(2, 8000, 96000, SampleFormat::F32), cfg(2, 8000, 96000, SampleFormat::F32, ad::BufferSizeRange{14, 2048})}, 2, 1},
  };
  for (const auto& c : cases) {
    // The analysis rate is 48000 for every case.
    auto got = choose_input_config(c.configs, c.required, 48000);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(*got, c.configs[c.expected]) << c.what;
  }
}

TEST(ChooseInputConfig, BufferBoundFollowsTheRateTheStreamWouldRunAt) {
  // 44100 Hz highest: bound 48000 * 1024 / 44100 = 1114.
  const std::vector<ad::SupportedInputConfig> configs = {
      cfg(1, 44100, 44100, SampleFormat::I16, ad::BufferSizeRange{1113, 2048}),
      cfg(1, 44100, 44100, SampleFormat::I32, ad::BufferSizeRange{1114, 2048}),
  };
  // 1113 is below the bound of 1114, so the buffer key outranks I32's larger sample.
  EXPECT_EQ(*choose_input_config(configs, 1, 48000), configs[0]);
}

TEST(ChooseInputConfig, EmptyListAndBrokenRanges) {
  EXPECT_FALSE(choose_input_config({}, 1, 48000));
  // A minimum rate above the maximum leaves no usable configuration.
  EXPECT_FALSE(choose_input_config({cfg(2, 96000, 8000, SampleFormat::F32)}, 1, 48000));
  // A maximum rate of 0 with a range does not divide by zero.
  EXPECT_TRUE(choose_input_config({cfg(2, 0, 0, SampleFormat::F32)}, 1, 48000));
}

TEST(RequiredChannels, BitLengthOfTheMaskCappedAtTheEntrysChannels) {
  // A mask of 0 needs no channels; 0b100 has bit length 3 but is capped at 2 on a two-channel
  // entry; an all-ones mask stops at 64 even with 65535 channels.
  EXPECT_EQ(required_channel_count(0, 2), 0);
  EXPECT_EQ(required_channel_count(1, 2), 1);
  EXPECT_EQ(required_channel_count(0b100, 8), 3);
  EXPECT_EQ(required_channel_count(0b100, 2), 2);
  EXPECT_EQ(required_channel_count(uint64_t{1} << 63, 64), 64);
  EXPECT_EQ(required_channel_count(~uint64_t{0}, 65535), 64);
}
