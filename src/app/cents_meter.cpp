/*
 * Turns the meter's rectangle into its three strokes: a mid-height line, a centre tick inset 10 %
 * of the height, and a full-height marker only when there is a note.
 */
#include "app/cents_meter.h"

namespace varnel::app {

CentsMeterGeometry cents_meter_geometry(const Rect& rect, const std::optional<Note>& note) {
  const float left = rect.min.x, right = rect.max.x, top = rect.min.y, bottom = rect.max.y;
  const float cx = (left + right) * 0.5f, cy = (top + bottom) * 0.5f;
  const float h = bottom - top;
  CentsMeterGeometry g{
      .line = {Point{left, cy}, Point{cx, cy}, Point{right, cy}},
      .tick = {Point{cx, top + 0.1f * h}, Point{cx, cy}, Point{cx, bottom - 0.1f * h}},
      .marker = std::nullopt,
  };
  if (note) {
    // At +25 cents across x 0..200, the marker stands at 0 + 200 × 75 / 100 = 150.
    const float x = marker_x(left, right, note->cents);
    g.marker = Segment{Point{x, top}, Point{x, bottom}};
  }
  return g;
}

}  // namespace varnel::app
