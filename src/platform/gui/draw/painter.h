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
#include <span>
#include <vector>

#include "platform/gui/draw/texture_ids.h"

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
  // Points within this many physical pixels of the line through the points
  // kept around them are left out (simplify_polyline); 0 keeps every point.
  // Only for a colour that is the same all along: a left-out point's colour
  // is not asked for.
  float tolerance_px = 0.0f;
};

// The texture id of a stroke's draw commands: the renderer draws them with
// its coverage program (no texture is read).
inline const ImTextureID kFeatherTexture = tagged_texture(TextureTag::feather);

// A turn whose miter would reach more than this many physical pixels past
// the stroke's edges is joined round instead: a longer miter's triangles
// fold over the turn and carry light out as a spike.
inline constexpr float kMiterReachPx = 1.0f;
// The angle of each triangle of a round join, radians.
inline constexpr float kJoinArcStep = 0.7853982f;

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
// half-width in feathers, and the coverage is clamp(v - |u|, 0, 1)
// (feather.h): 1 over the core (width - feather), falling to 0 across the
// feather outside it on each side. A stroke thinner than its feather has no
// core and its colour is scaled by width / feather instead. Per-pixel
// coverage instead of colours ramped between more vertices: software GL
// pays per triangle. Turns are mitered within kMiterReachPx, else joined
// round (a fan about the point with u = 0 at its centre), so the light
// stays within the half-width of the path; the ends are square.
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
