#pragma once
// Geometry of the cents meter: the middle line, the centre tick and the
// marker, from the meter's rectangle and the shown note.

#include <array>
#include <optional>

#include "app/colors.h"
#include "app/note.h"

namespace varnel::app {

struct Segment {
  Point from, to;
};

struct CentsMeterGeometry {
  std::array<Point, 3> line;  // left, centre, right at mid height
  std::array<Point, 3> tick;  // 10 % in from the top, centre, 10 % in from the bottom
  std::optional<Segment> marker;  // top to bottom at the note's cents
};

inline constexpr float METER_LINE_WIDTH = 1.0f;
inline constexpr float METER_TICK_WIDTH = 1.0f;
inline constexpr float METER_MARKER_WIDTH = 4.0f;

CentsMeterGeometry cents_meter_geometry(const Rect& rect, const std::optional<Note>& note);

}  // namespace varnel::app
