#pragma once
// Framebuffer pixels, and the one rule by which a rectangle of float
// coordinates becomes pixels: a pixel belongs to it when its centre does.

#include <imgui.h>

#include <algorithm>
#include <cstdint>

namespace varnel::platform::gui {

// Framebuffer pixels, origin top left, `x1`/`y1` exclusive.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int area() const { return (x1 - x0) * (y1 - y0); }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  PixelRect intersect(const PixelRect& o) const {
    return {std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  }
  // The smallest rectangle holding both; an empty one adds nothing.
  PixelRect unite(const PixelRect& o) const {
    if (empty()) return o;
    if (o.empty()) return *this;
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
  }
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The rule along one axis: the first column whose centre lies at or right
// of x, the first row whose centre lies below y. Without the library calls
// (the stroke rasteriser asks per row, the damage per triangle); x and y
// well inside int's range.
inline int first_column_from(float x) {
  const float v = x - 0.5f;
  const int i = static_cast<int>(v);
  return i + (v > static_cast<float>(i) ? 1 : 0);
}
inline int first_row_below(float y) {
  const float v = y - 0.5f;
  const int i = static_cast<int>(v);
  return i + 1 - (v < static_cast<float>(i) ? 1 : 0);
}

// The pixels whose centres lie in [x0, x1) across and (y0, y1] down, in
// framebuffer pixels: what GL fills for a rectangle of two triangles and
// what a clip rectangle keeps. (A centre on an edge goes with GL's rows,
// which it counts from the bottom: half-open that way.) Every float
// rectangle of the drawing (a clip, a fill, the bounds of what triangles
// may light) becomes pixels by this rule, so that the renderer's scissor,
// the cover that spares a clear, the damage and the stroke images agree on
// every pixel. A NaN edge gives an empty rectangle.
inline PixelRect pixels_within(float x0, float y0, float x1, float y1) {
  if (!(x0 == x0 && y0 == y0 && x1 == x1 && y1 == y1)) return {};
  // Far values held well inside int's range.
  constexpr float kFar = 1e9f;
  const auto held = [](float v) { return v < kFar ? (v > -kFar ? v : -kFar) : kFar; };
  return {first_column_from(held(x0)), first_row_below(held(y0)), first_column_from(held(x1)),
          first_row_below(held(y1))};
}
// The same for a rectangle (x0, y0, x1, y1) in ImGui's coordinates, put
// into framebuffer pixels as (pos - origin) * scale.
PixelRect pixels_within(const ImVec4& rect, ImVec2 origin, ImVec2 scale);

// The pixels that GL may light for triangles within those bounds: by the
// same rule, those within kLitSparePx of them, which holds the pixel each
// corner lies in and one more on every side (GL snaps corners to a finer
// grid of its own). For damage and for sparing draws, where a pixel too
// many costs little and one too few shows.
inline constexpr float kLitSparePx = 1.5f;
inline PixelRect pixels_lit_within(float x0, float y0, float x1, float y1) {
  return pixels_within(x0 - kLitSparePx, y0 - kLitSparePx, x1 + kLitSparePx, y1 + kLitSparePx);
}
// The same, exactly, for bounds on the damage's grid (frame_compare.cpp):
// sixteenths of a pixel counted from a pixel's centre, each floored, so
// that a corner at v lies in [v, v + 1). In integers, as the damage asks
// it for every triangle that changed.
inline PixelRect pixels_lit_within_sixteenths(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // The float rule from (x0 + 8) / 16 to (x1 + 9) / 16 pixels: its edges
  // less 0.5 and kLitSparePx come to (x0 - 24) / 16 and (x1 + 25) / 16.
  static_assert(kLitSparePx == 1.5f);
  const auto floor16 = [](int32_t v) { return static_cast<int>(v >> 4); };  // arithmetic: toward -infinity
  const auto ceil16 = [](int32_t v) { return -static_cast<int>((-v) >> 4); };
  return {ceil16(x0 - 24), floor16(y0 - 24) + 1, ceil16(x1 + 25), floor16(y1 + 25) + 1};
}

}  // namespace varnel::platform::gui
