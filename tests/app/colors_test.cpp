/*
 * Checks the colour helpers against fixed values. note_color gives one green near zero cents and
 * one red far off, and each visual has its own pair. srgb_u8_from_linear encodes with clamping.
 * The meter colours put an sRGB-encoded strength into the grey channels with a zero alpha byte,
 * fading from the centre to nothing at the ends.
 */
#include "app/colors.h"

#include <gtest/gtest.h>

namespace varnel::app {
namespace {

struct NoteColorCase {
  float cents;
  bool dark;
  Rgba8 expected;
};

// Offsets of 0, 6.6 and -6 cents share the in-tune green, while 33 and -49.9 share the far-off
// red, so the sign does not change the colour.
TEST(NoteColor, InTuneAndFarOffInBothVisuals) {
  const NoteColorCase cases[] = {
      {0.0f, true, {189, 255, 97, 255}},    {6.6f, true, {189, 255, 97, 255}},
      {-6.0f, true, {189, 255, 97, 255}},   {33.0f, true, {243, 86, 41, 255}},
      {-49.9f, true, {243, 86, 41, 255}},   {0.0f, false, {148, 210, 79, 255}},
      {33.0f, false, {188, 70, 37, 255}},   {-50.0f, false, {188, 70, 37, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(note_color(c.cents, c.dark), c.expected) << c.cents << (c.dark ? " dark" : " light");
  }
}

TEST(NoteColor, MidwayIsBetweenGreenAndRed) {
  const Rgba8 mid = note_color(20.0f, true);
  EXPECT_EQ(mid.a, 255);
  EXPECT_GT(mid.r, 189);
  EXPECT_LT(mid.g, 255);
}

TEST(SrgbEncoding, KnownPoints) {
  EXPECT_EQ(srgb_u8_from_linear(0.0f), 0);
  EXPECT_EQ(srgb_u8_from_linear(0.001f), 3);  // linear segment: 3.29 + 0.5
  EXPECT_EQ(srgb_u8_from_linear(0.5f), 188);
  EXPECT_EQ(srgb_u8_from_linear(0.1f), 89);
  EXPECT_EQ(srgb_u8_from_linear(1.0f), 255);
  // Values above 1 clamp to 255.
  EXPECT_EQ(srgb_u8_from_linear(7.0f), 255);
}

TEST(MeterColors, BrightestAtCentreFadingToNothingAtTheEnds) {
  const Rect rect{{100.0f, 50.0f}, {300.0f, 90.0f}};
  // At the centre the line's strength is 0.5 and the tick's is 0.1, so the greys match
  // srgb_u8_from_linear at 0.5 (188) and at 0.1 (89) above.
  EXPECT_EQ(meter_line_color(rect, {200.0f, 70.0f}), (Rgba8{188, 188, 188, 0}));
  EXPECT_EQ(meter_tick_color(rect, {200.0f, 70.0f}), (Rgba8{89, 89, 89, 0}));
  // a = 0.25 halfway out
  EXPECT_EQ(meter_line_color(rect, {150.0f, 70.0f}), (Rgba8{137, 137, 137, 0}));
  for (Point end : {Point{100.0f, 70.0f}, Point{300.0f, 70.0f}, Point{400.0f, 70.0f}}) {
    EXPECT_EQ(meter_line_color(rect, end), (Rgba8{0, 0, 0, 0}));
  }
  for (Point end : {Point{200.0f, 50.0f}, Point{200.0f, 90.0f}, Point{200.0f, 0.0f}}) {
    EXPECT_EQ(meter_tick_color(rect, end), (Rgba8{0, 0, 0, 0}));
  }
  // The tick's ends sit 10 % in from the edges: a = 0.2 x 0.1.
  EXPECT_EQ(meter_tick_color(rect, {200.0f, 54.0f}), (Rgba8{39, 39, 39, 0}));
}

// A rectangle with no width or height gives all zeros, even at its own point.
TEST(MeterColors, DegenerateRectangleGivesNothing) {
  const Rect flat{{100.0f, 70.0f}, {100.0f, 70.0f}};
  EXPECT_EQ(meter_line_color(flat, {100.0f, 70.0f}), (Rgba8{0, 0, 0, 0}));
  EXPECT_EQ(meter_tick_color(flat, {100.0f, 70.0f}), (Rgba8{0, 0, 0, 0}));
}

}  // namespace
}  // namespace varnel::app
