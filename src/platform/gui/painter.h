#pragma once
// A path stroke with a colour per point and feathered (anti-aliased) edges.
//
// Colours here are premultiplied RGBA: a colour with alpha 0 and non-zero RGB
// is additive (it adds light to what lies below). The renderer blends with
// (ONE, ONE_MINUS_SRC_ALPHA); ImGui's own widgets give straight colours, which
// the renderer premultiplies, so draw_stroke brackets its vertices with a
// marker callback that switches that conversion off.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace varnel::platform::gui {

struct Rect {
  ImVec2 min, max;
};

// Called per point with the path's bounding rectangle and the point.
using PointColor = std::function<ImU32(const Rect& bounds, ImVec2 point)>;

// A second, narrower line along the same path in one colour, drawn by the
// stroke's own triangles: a glow and the line on it cost one stroke.
struct InnerLine {
  float width = 0.0f;       // points; 0: none
  float feather_px = 1.0f;  // physical pixels
  ImU32 color = 0;          // premultiplied
};

struct StrokeOptions {
  float width = 1.0f;              // points
  float feather_px = 1.0f;         // width of the soft edge, physical pixels
  float pixels_per_point = 1.0f;
  bool closed = false;
  InnerLine inner;
  // Points within this many physical pixels of the line through the points
  // kept around them are left out (simplify_polyline); 0 keeps every point.
  // Only for a colour that is the same all along: a left-out point's colour
  // is not asked for.
  float tolerance_px = 0.0f;
};

// What the renderer's coverage shader takes beyond the vertices, carried in
// the texture id of the stroke's draw command (no texture is read).
struct FeatherShape {
  ImU32 inner_color = 0;      // premultiplied, thin-line scaling applied
  unsigned inner_scale = 0;   // the outer feather over the inner one, 1/16
  unsigned inner_edge = 0;    // the inner line's outer half-width in its feathers, 1/16
  friend bool operator==(const FeatherShape&, const FeatherShape&) = default;
};
ImTextureID feather_texture(const FeatherShape& shape);
// The shape a feather texture id carries; nothing for any other texture.
std::optional<FeatherShape> feather_shape(ImTextureID texture);
// A stroke without an inner line.
inline const ImTextureID kFeatherTexture = feather_texture({});

struct StrokeMesh {
  std::vector<ImDrawVert> vertices;
  std::vector<unsigned> indices;
  ImTextureID texture = kFeatherTexture;
};

Rect bounding_rect(std::span<const ImVec2> points);

// The points of an open polyline less those that lie within `tolerance` of
// the segment joining the points kept on either side of them, between its
// ends, and whose segments turn from it by an angle whose sine is at most
// `slope` (a straight run, or a curve sampled finer than it bends): the line
// through the rest passes within `tolerance` of every point, in directions
// within that angle of the old ones. The first and
// last points stay, and so do a turn of more than a right angle and its
// neighbours; at most 31 go in a row, which bounds the work. `out` is
// cleared first.
void simplify_polyline(std::span<const ImVec2> points, float tolerance, float slope, std::vector<ImVec2>& out);

// Two vertices per point, on the stroke's outer edges, and one quad per
// segment. The feather is the renderer's work: a vertex's UV holds its
// place across the stroke, (u, v) with u = +-v on the edges and v the outer
// half-width in feathers, and the coverage is clamp(v - |u|, 0, 1): 1 over
// the core (width - feather), falling to 0 across the feather outside it on
// each side. A stroke thinner than its feather has no core and its colour is
// scaled by width / feather instead. Per-pixel coverage instead of colours
// ramped between more vertices: software GL pays per triangle. An inner line
// is drawn by the same coverage rule on |u| scaled to its feather (the
// mesh's texture); the edges then lie on the wider of the two.
StrokeMesh tessellate_stroke(std::span<const ImVec2> points, const PointColor& color,
                             const StrokeOptions& options);
// The same into `mesh`, whose storage is reused.
void tessellate_stroke(std::span<const ImVec2> points, const PointColor& color, const StrokeOptions& options,
                       StrokeMesh& mesh);

// Tessellates and adds the stroke to `list` with premultiplied colours, on
// the mesh's feather texture.
void draw_stroke(ImDrawList* list, std::span<const ImVec2> points, const PointColor& color,
                 const StrokeOptions& options);
// A line of one opaque colour with the list's own fringe: what
// ImDrawList::AddPolyline draws, in a third of its triangles, and without
// the points that lie within 1/32 pixel of the line through the others.
void draw_stroke(ImDrawList* list, std::span<const ImVec2> points, ImU32 color, float width);
// Adds an already tessellated mesh (same colour rules).
void draw_mesh(ImDrawList* list, const StrokeMesh& mesh);

// The renderer's marker: UserCallbackData non-null means "colours that
// follow are premultiplied already", null means "straight colours again".
void premultiplied_marker(const ImDrawList*, const ImDrawCmd*);

// Scales every channel of a premultiplied colour.
ImU32 scale_color(ImU32 c, float k);

}  // namespace varnel::platform::gui
