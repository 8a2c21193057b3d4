/*
 * Checks how a requested channel mask is cut to an entry's channel count, and which analysis rate
 * follows from a sample rate or an enumerated device.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tuner/analysis_rate.h"
#include "audio/enumerator/enumerator.h"
#include "support/alsa_test_devices.h"
#include "tuner/channel_mask.h"
#include "support/wav_writer.h"

// Only requested bits below the channel count survive: 0b1110 on 2 channels gives 0b0010, 63
// channels clear the top bit, and 64 or more keep the mask whole.
TEST(TunerMask, EffectiveMaskKeepsTheEntrysChannels) {
  const struct {
    uint64_t requested;
    uint16_t channels;
    uint64_t effective;
  } cases[] = {
      {0b1110, 2, 0b0010}, {3, 1, 1}, {3, 0, 0}, {3, 64, 3}, {~uint64_t{0}, 64, ~uint64_t{0}},
      {~uint64_t{0}, 63, ~uint64_t{0} >> 1}, {~uint64_t{0}, 200, ~uint64_t{0}}, {0, 8, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(varnel::tuner::effective_mask(c.requested, c.channels), c.effective)
        << c.requested << " on " << c.channels << " channels";
  }
}

// Any rate but exactly 44100, a missing one included, falls back to 48000.
TEST(TunerRate, AnalysisRateIs44100OnlyForExactly44100) {
  EXPECT_EQ(varnel::tuner::analysis_rate_for(44100u), 44100.0f);
  EXPECT_EQ(varnel::tuner::analysis_rate_for(48000u), 48000.0f);
  EXPECT_EQ(varnel::tuner::analysis_rate_for(96000u), 48000.0f);
  EXPECT_EQ(varnel::tuner::analysis_rate_for(44099u), 48000.0f);
  EXPECT_EQ(varnel::tuner::analysis_rate_for(std::nullopt), 48000.0f);
}


TEST(TunerRate, DeviceEntryRateComesFromItsDefaultInputConfiguration) {
  // Installs the test PCMs before enumerating, so that the list holds them.
  varnel::test::AlsaTestDevices::install(VARNEL_BINARY_DIR);
  const auto list = varnel::audio::enumerator::enumerate_input_devices();
  // Takes the first entry whose name holds the PCM text; when none does, it records a failure and
  // yields 0.
  auto rate_of = [&](std::string_view pcm) {
    for (const auto& e : list)
      if (e.name.find(pcm) != std::string::npos) return varnel::tuner::analysis_rate(std::get<varnel::audio::enumerator::DeviceSource>(e.source));
    ADD_FAILURE() << "no device " << pcm;
    return 0.0f;
  };
  EXPECT_EQ(rate_of("(varnel_u8)"), 44100.0f);
  EXPECT_EQ(rate_of("(varnel_96k)"), 48000.0f);
  EXPECT_EQ(rate_of("(varnel_s16)"), 48000.0f);
  // An id the layer never handed out has no configuration.
  EXPECT_EQ(varnel::tuner::analysis_rate(varnel::audio::enumerator::DeviceSource{4000000, false}), 48000.0f);
}
