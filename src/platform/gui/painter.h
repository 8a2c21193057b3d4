#pragma once
// A path stroke with a colour per point and feathered (anti-aliased) edges.
//
// Colours here are premultiplied RGBA: a colour with alpha 0 and non-zero RGB
// is additive (it adds light to what lies below). The renderer blends with
// (ONE, ONE_MINUS_SRC_ALPHA); ImGui's own widgets give straight colours, which
// the renderer premultiplies, so draw_stroke brackets its vertices with a
// marker callback that switches that conversion off.

#include <imgui.h>

#include <functional>
#include <span>
#include <vector>

namespace varnel::platform::gui {

struct Rect {
  ImVec2 min, max;
};

// Called per point with the path's bounding rectangle and the point.
using PointColor = std::function<ImU32(const Rect& bounds, ImVec2 point)>;

struct StrokeOptions {
  float width = 1.0f;              // points
  float feather_px = 1.0f;         // width of the soft edge, physical pixels
  float pixels_per_point = 1.0f;
  bool closed = false;
};

struct StrokeMesh {
  std::vector<ImDrawVert> vertices;
  std::vector<unsigned> indices;
};

Rect bounding_rect(std::span<const ImVec2> points);

// Four vertices per point, across the stroke: outer edge (colour 0), inner
// edge, inner edge, outer edge (colour 0). The core spans width - feather,
// the feather lies outside it on each side; a stroke thinner than its feather
// has no core and its colour is scaled by width / feather instead, and then
// has three vertices per point: outer edge, the path, outer edge.
StrokeMesh tessellate_stroke(std::span<const ImVec2> points, const PointColor& color,
                             const StrokeOptions& options, ImVec2 white_uv = ImVec2(0, 0));
// The same into `mesh`, whose storage is reused.
void tessellate_stroke(std::span<const ImVec2> points, const PointColor& color, const StrokeOptions& options,
                       StrokeMesh& mesh, ImVec2 white_uv = ImVec2(0, 0));

// Tessellates and adds the stroke to `list` with premultiplied colours.
void draw_stroke(ImDrawList* list, std::span<const ImVec2> points, const PointColor& color,
                 const StrokeOptions& options);
// Adds an already tessellated mesh (same colour rules).
void draw_mesh(ImDrawList* list, const StrokeMesh& mesh);

// The renderer's marker: UserCallbackData non-null means "colours that
// follow are premultiplied already", null means "straight colours again".
void premultiplied_marker(const ImDrawList*, const ImDrawCmd*);

// Scales every channel of a premultiplied colour.
ImU32 scale_color(ImU32 c, float k);

}  // namespace varnel::platform::gui
