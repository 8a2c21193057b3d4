#include "platform/gui/draw/pixel_rect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gui = varnel::platform::gui;

namespace {

TEST(PixelRect, APixelBelongsToARectangleWhenItsCentreDoes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    float x0, y0, x1, y1;
    gui::PixelRect want;
  } cases[] = {
      {"whole pixels", 10, 5, 30, 20, {10, 5, 30, 20}},
      // A centre on an edge: in from the left, not at the right; down, as
      // GL counts its rows from the bottom, in at the bottom, not at the top.
      {"edges through centres", 10.5f, 5.5f, 30.5f, 20.5f, {10, 6, 30, 21}},
      {"quarters", 10.25f, 5.75f, 30.75f, 20.25f, {10, 6, 31, 20}},
      {"no centre inside", 10.6f, 5.6f, 11.4f, 6.4f, {11, 6, 11, 6}},
      {"negative", -3.5f, -2.2f, -0.5f, 0.0f, {-4, -2, -1, 0}},
      {"far off", -1e30f, -1e30f, 1e30f, 1e30f, {-1000000000, -1000000000 + 1, 1000000000, 1000000000 + 1}},
      {"NaN", nan, 0, 10, 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(gui::pixels_within(c.x0, c.y0, c.x1, c.y1), c.want) << c.what;
  EXPECT_TRUE(gui::pixels_within(10.6f, 5.6f, 11.4f, 6.4f).empty());
  // Points mapped to pixels, as a window at scale 1.5 with its origin at 100, 50.
  EXPECT_EQ(gui::pixels_within(ImVec4(100, 50, 110, 60), ImVec2(100, 50), ImVec2(1.5f, 1.5f)),
            (gui::PixelRect{0, 0, 15, 15}));
}

TEST(PixelRect, TheDamageGridGivesWhatTheRuleGives) {
  // A corner floored to v sixteenths from a pixel's centre lies in
  // [v, v + 1): the bounds run from (v0 + 8) / 16 to (v1 + 9) / 16 pixels.
  for (int32_t v0 = -70; v0 <= 70; ++v0)
    for (int32_t v1 = v0; v1 <= v0 + 40; ++v1) {
      const float lo = static_cast<float>(v0 + 8) / 16.0f, hi = static_cast<float>(v1 + 9) / 16.0f;
      ASSERT_EQ(gui::pixels_lit_within_sixteenths(v0, v0, v1, v1), gui::pixels_lit_within(lo, lo, hi, hi))
          << v0 << " " << v1;
    }
}

}  // namespace
