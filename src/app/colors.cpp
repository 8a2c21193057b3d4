/*
 * Computes the display's colours as premultiplied bytes: the note colour follows a fitted curve
 * over the cents deviation, and the meter's greys fade linearly from the rectangle's centre,
 * encoded to sRGB.
 */
#include "app/colors.h"

#include <algorithm>
#include <cmath>

#include "platform/numeric/saturating.h"

namespace varnel::app {

std::uint8_t srgb_u8_from_linear(float linear) {
  // Below the breakpoint the encoding is linear; above it a power curve; anything past 1 saturates
  // to 255.
  if (linear <= 0.0031308f) return platform::saturating_cast<std::uint8_t>(3294.6f * linear + 0.5f);
  if (linear <= 1.0f) {
    return platform::saturating_cast<std::uint8_t>(
        269.025f * std::pow(linear, 1.0f / 2.4f) - 14.025f + 0.5f);
  }
  return 255;
}

namespace {

std::uint8_t channel_byte(float v) { return platform::saturating_cast<std::uint8_t>(v); }

// Light visuals dim the colour a little and all visuals lift it off black;
// the cast saturates at 255.
std::uint8_t lift(std::uint8_t v, float k) {
  return platform::saturating_cast<std::uint8_t>(v * k + 25.0f);
}

Rgba8 additive_grey(float a) {
  // Written as !(a > 0) so that zero, negatives and NaN all give a fully transparent, lightless
  // colour.
  if (!(a > 0.0f)) return Rgba8{0, 0, 0, 0};
  const std::uint8_t v = srgb_u8_from_linear(a);
  return Rgba8{v, v, v, 0};
}

}  // namespace

Rgba8 note_color(float cents, bool dark_visuals) {
  // |cents| maps to x; 0 cents gives 0.4375, clamped up to 0.52, so every deviation within 6.6
  // cents shares one green; 33 cents gives 0.85, the upper clamp, so red holds from there out.
  const double xd = (std::abs(static_cast<double>(cents)) - 5.0) / 80.0 + 0.5;
  const float x = static_cast<float>(std::clamp(xd, 0.52, 0.85));
  // Fitted curves from green through yellow to red; evaluated exactly in this
  // nested form.
  const float red =
      34.61f + x * (1172.33f - x * (10793.56f - x * (33300.12f - x * (38394.49f - x * 14825.05f))));
  const float green =
      23.31f + x * (557.33f + x * (1225.33f - x * (3574.96f - x * (1073.77f + x * 707.56f))));
  const float blue =
      27.2f + x * (3211.1f - x * (15327.97f - x * (27814.0f - x * (22569.18f - x * 6838.66f))));
  // With k = 0.75, a channel of 200 becomes 200 × 0.75 + 25 = 175.
  const float k = dark_visuals ? 1.0f : 0.75f;
  return Rgba8{lift(channel_byte(red), k), lift(channel_byte(green), k),
               lift(channel_byte(blue), k), 255};
}

Rgba8 meter_line_color(const Rect& rect, Point p) {
  const float centre = (rect.min.x + rect.max.x) * 0.5f;
  const float width = rect.max.x - rect.min.x;
  // Intensity is 0.5 at the centre and 0 at either edge; points past the edges go negative and
  // come out transparent.
  return additive_grey((1.0f - 2.0f * std::abs(centre - p.x) / width) * 0.5f);
}

Rgba8 meter_tick_color(const Rect& rect, Point p) {
  const float centre = (rect.min.y + rect.max.y) * 0.5f;
  const float height = rect.max.y - rect.min.y;
  return additive_grey((1.0f - 2.0f * std::abs(centre - p.y) / height) * 0.1f);
}

}  // namespace varnel::app
