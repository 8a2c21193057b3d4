#pragma once
// Colours of the tuner display. All are 8-bit RGBA with premultiplied alpha;
// the meter's colours are additive (alpha 0): they add light to what lies
// below.

#include <cstdint>

namespace varnel::app {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba8&) const = default;
};

struct Point {
  float x = 0, y = 0;
};

// The bounding rectangle of a stroke, as the painter hands it over.
struct Rect {
  Point min, max;
};

// Standard 8-bit sRGB encoding of a linear value, rounded by adding 0.5 and
// truncating.
std::uint8_t srgb_u8_from_linear(float linear);

// Green near the target, through yellow to red from 33 cents off. Light
// visuals get a darker colour.
Rgba8 note_color(float cents, bool dark_visuals);

// Per-point colours of the meter's middle line and centre tick: brightest at
// the rectangle's centre, fading to nothing at its edges.
Rgba8 meter_line_color(const Rect& rect, Point p);
Rgba8 meter_tick_color(const Rect& rect, Point p);

}  // namespace varnel::app
