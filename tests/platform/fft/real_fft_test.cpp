/*
 * Checks that the real FFT is unnormalised, accepts a misaligned input span, round-trips through
 * the inverse once divided by n, and refuses an output of the wrong size.
 */
#include "platform/fft/real_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace varnel::platform::fft;

TEST(RealFft, UnnormalisedForwardAndRoundTripOnAnyAlignment) {
  const size_t n = 64;
  RealFft fwd(n);
  RealInverseFft inv(n);
  // A cosine at bin 5 gives n / 2 in bin 5 and nothing elsewhere.
  std::vector<float> x(n + 1);
  std::span<float> odd(x.data() + 1, n);  // misaligned on purpose
  for (size_t i = 0; i < n; ++i) odd[i] = std::cos(2.0 * M_PI * 5.0 * i / n);
  std::vector<float> keep(odd.begin(), odd.end());
  std::vector<Complex> bins(n / 2 + 1);
  ASSERT_TRUE(fwd.forward(odd, bins));
  for (size_t k = 0; k < bins.size(); ++k)
    EXPECT_NEAR(std::abs(bins[k]), k == 5 ? n / 2.0 : 0.0, 1e-4) << k;
  AlignedVector<float> back(n);
  ASSERT_TRUE(inv.inverse(bins, back));
  // The inverse gives n times the input, so dividing by 64 recovers the cosine.
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(back[i] / n, keep[i], 1e-5);
  // n / 2 bins instead of n / 2 + 1 makes forward return false.
  std::vector<Complex> wrong(n / 2);
  EXPECT_FALSE(fwd.forward(odd, wrong));
}
