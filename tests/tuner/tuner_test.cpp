#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "tuner/analysis_rate.h"
#include "tuner/channel_mask.h"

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

TEST(TunerRate, AnalysisRateIs44100OnlyForExactly44100) {
  EXPECT_EQ(varnel::tuner::analysis_rate_for(44100u), 44100.0f);
  EXPECT_EQ(varnel::tuner::analysis_rate_for(48000u), 48000.0f);
  EXPECT_EQ(varnel::tuner::analysis_rate_for(96000u), 48000.0f);
  EXPECT_EQ(varnel::tuner::analysis_rate_for(44099u), 48000.0f);
  EXPECT_EQ(varnel::tuner::analysis_rate_for(std::nullopt), 48000.0f);
}

