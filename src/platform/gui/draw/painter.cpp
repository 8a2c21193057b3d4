#include "platform/gui/draw/painter.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

namespace varnel::platform::gui {

void premultiplied_marker(const ImDrawList*, const ImDrawCmd*) {}

ImU32 scale_color(ImU32 c, float k) {
  auto ch = [&](int shift) {
    float v = static_cast<float>((c >> shift) & 0xFF) * k;
    return static_cast<ImU32>(std::clamp(std::lround(v), 0L, 255L)) << shift;
  };
  return ch(IM_COL32_R_SHIFT) | ch(IM_COL32_G_SHIFT) | ch(IM_COL32_B_SHIFT) |
         ch(IM_COL32_A_SHIFT);
}

Rect bounding_rect(std::span<const ImVec2> points) {
  if (points.empty()) return {};
  Rect r{points[0], points[0]};
  for (ImVec2 p : points) {
    r.min.x = std::min(r.min.x, p.x);
    r.min.y = std::min(r.min.y, p.y);
    r.max.x = std::max(r.max.x, p.x);
    r.max.y = std::max(r.max.y, p.y);
  }
  return r;
}

void simplify_polyline(std::span<const ImVec2> points, float tolerance, float slope, std::vector<ImVec2>& out) {
  out.clear();
  const size_t n = points.size();
  if (n < 3) {
    out.assign(points.begin(), points.end());
    return;
  }
  constexpr size_t kMaxSpan = 32;
  // Where the path turns by more than a right angle the miters of the turn
  // are long and the segments beside it bend about them: those stay as they
  // are, with both neighbours of the turn.
  const auto sharp = [&](size_t i) {
    if (i == 0 || i + 1 >= n) return false;
    const ImVec2 a = points[i - 1], b = points[i], c = points[i + 1];
    return (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) < 0;
  };
  // From the last point kept, the segment is stretched a point at a time
  // while every point it passes over stays within the tolerance.
  size_t anchor = 0;
  out.push_back(points[0]);
  bool before = false, here = sharp(1);  // sharp(k - 1), sharp(k) for the newest k passed over
  for (size_t end = 2; end < n; ++end) {
    const bool next = sharp(end);
    const ImVec2 a = points[anchor], b = points[end];
    const float dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    bool fits = length2 > 0 && end - anchor <= kMaxSpan && !before && !here && !next;
    for (size_t k = anchor + 1; fits && k < end; ++k) {
      const float px = points[k].x - a.x, py = points[k].y - a.y;
      const float across = px * dy - py * dx, along = px * dx + py * dy;
      fits = across * across <= tolerance * tolerance * length2 && along >= 0 && along <= length2;
    }
    // Every segment passed over runs along the new one: the stroke's edges
    // turn about a point as its segments do.
    for (size_t k = anchor; fits && k < end; ++k) {
      const float sx = points[k + 1].x - points[k].x, sy = points[k + 1].y - points[k].y;
      const float cross = sx * dy - sy * dx, dot = sx * dx + sy * dy;
      fits = dot >= 0 && cross * cross <= slope * slope * (sx * sx + sy * sy) * length2;
    }
    before = here, here = next;
    if (fits) continue;
    anchor = end - 1;
    out.push_back(points[anchor]);
  }
  out.push_back(points[n - 1]);
}

namespace {
// A line's feathered band across: the core (width - feather) and the feather
// outside it; a line thinner than its feather has no core and is dimmed.
struct Band {
  float feather = 0, outer_half = 0, color_scale = 1;
};
Band band_of(float width, float feather) {
  Band b;
  b.feather = feather;
  float core_half = 0.0f;
  if (width > feather) {
    core_half = (width - feather) * 0.5f;
  } else if (feather > 0) {
    b.color_scale = width / feather;
  }
  b.outer_half = core_half + feather;
  return b;
}

ImVec2 normal_of(ImVec2 a, ImVec2 b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return ImVec2(0, 0);
  return ImVec2(dy / len, -dx / len);
}
}  // namespace

void tessellate_stroke(std::span<const ImVec2> path, const PointColor& color, const StrokeOptions& options,
                       StrokeMesh& mesh) {
  mesh.vertices.clear();
  mesh.indices.clear();
  const float ppp = std::max(options.pixels_per_point, 1e-6f);
  const Band band = band_of(options.width, options.feather_px / ppp);
  // The across coordinate in feathers: the shader's coverage is
  // clamp(v - |u|, 0, 1), 1 over the core and falling to 0 at the outer edge.
  // Without a feather the unit is the half-width and the edge hard.
  const bool soft = band.feather > 0;
  const float unit = soft ? band.feather : std::max(band.outer_half, 1e-6f);
  const float edge = soft ? band.outer_half / unit : 2.0f;
  const float outer_half = band.outer_half;
  const float rail = outer_half / unit, color_scale = band.color_scale;

  std::span<const ImVec2> points = path;
  if (options.tolerance_px > 0 && !options.closed) {
    // Kept from stroke to stroke, as the mesh is.
    thread_local std::vector<ImVec2> kept;
    // A segment that turns by an angle moves its edges by the half-width
    // times it: bounded to the tolerance at the edges too.
    const float tolerance = options.tolerance_px / ppp;
    simplify_polyline(path, tolerance, 2.0f * tolerance / std::max(outer_half, 1e-6f), kept);
    points = kept;
  }
  const size_t n = points.size();
  if (n < 2) return;
  const bool closed = options.closed && n > 2;
  const Rect bounds = bounding_rect(path);
  // A miter longer than this reaches past the edges of both segments: its
  // triangles fold over the turn and carry light that far out.
  const float miter_reach = kMiterReachPx / ppp;

  mesh.vertices.reserve(n * 2);
  mesh.indices.reserve(n * 6);
  const auto vertex = [&](ImVec2 p, ImVec2 offset, float u, ImU32 c) {
    mesh.vertices.push_back(ImDrawVert{ImVec2(p.x + offset.x, p.y + offset.y), ImVec2(u, edge), c});
  };
  const auto pair = [&](ImVec2 p, ImVec2 m, ImU32 c) {
    const unsigned first = static_cast<unsigned>(mesh.vertices.size());
    vertex(p, ImVec2(m.x * outer_half, m.y * outer_half), rail, c);
    vertex(p, ImVec2(-m.x * outer_half, -m.y * outer_half), -rail, c);
    return first;
  };
  // The first of the two vertices the last segment ended on, of those the
  // next one starts from, and of those the first point's incoming one ends
  // on (a closed path's last segment).
  unsigned in_pair = 0, out_pair = 0, first_in = 0;
  // One quad per segment, in the path's order (draw_mesh keeps neighbours
  // together). The colour changes along it only, so the two triangles blend
  // it as a linear ramp from end to end.
  const auto quad = [&](unsigned a, unsigned b) { mesh.indices.insert(mesh.indices.end(), {a, a + 1, b + 1, a, b + 1, b}); };
  for (size_t i = 0; i < n; ++i) {
    const bool has_prev = closed || i > 0, has_next = closed || i + 1 < n;
    const ImVec2 p = points[i];
    const ImVec2 before = has_prev ? points[(i + n - 1) % n] : p, after = has_next ? points[(i + 1) % n] : p;
    ImVec2 n0 = normal_of(before, p), n1 = normal_of(p, after);
    // A path end, or a segment of no length, bends nothing.
    if (n0.x == 0 && n0.y == 0) n0 = n1;
    if (n1.x == 0 && n1.y == 0) n1 = n0;
    const ImU32 c = scale_color(color(bounds, p), color_scale);
    // The miter: the mean of the normals, lengthened so the edges stay
    // parallel, where that keeps it within reach of both segments' edges.
    const ImVec2 m((n0.x + n1.x) * 0.5f, (n0.y + n1.y) * 0.5f);
    const float d2 = m.x * m.x + m.y * m.y;
    const unsigned last_out = out_pair;
    const bool miter = d2 > 0 && outer_half * (1.0f / std::sqrt(d2) - 1.0f) <= miter_reach;
    in_pair = pair(p, miter ? ImVec2(m.x / d2, m.y / d2) : n0, c);
    out_pair = miter ? in_pair : pair(p, n1, c);
    if (i > 0) quad(last_out, in_pair);
    if (i == 0) first_in = in_pair;
    if (miter) continue;
    // A sharp turn: each segment ends square on its own normal, and the
    // outer side is closed by a fan about the point, so the light stays
    // within the half-width of the path, as it does along it.
    const ImVec2 d0(-n0.y, n0.x);  // the incoming direction
    const ImVec2 d1(-n1.y, n1.x);
    // The outer side is the one the path turns away from.
    const float side = d1.x * n0.x + d1.y * n0.y > 0 ? -1.0f : 1.0f;
    const float turn = std::atan2(std::fabs(d0.x * d1.y - d0.y * d1.x), d0.x * d1.x + d0.y * d1.y);
    const int steps = std::max(1, static_cast<int>(std::ceil(turn / kJoinArcStep)));
    const unsigned centre = static_cast<unsigned>(mesh.vertices.size());
    vertex(p, ImVec2(0, 0), 0.0f, c);
    // From the incoming edge through the way ahead to the outgoing one.
    unsigned previous = in_pair + (side > 0 ? 0 : 1);
    for (int k = 1; k <= steps; ++k) {
      unsigned next = out_pair + (side > 0 ? 0 : 1);
      if (k < steps) {
        const float t = turn * static_cast<float>(k) / static_cast<float>(steps);
        const float cs = std::cos(t) * side, sn = std::sin(t);
        next = static_cast<unsigned>(mesh.vertices.size());
        vertex(p, ImVec2((n0.x * cs + d0.x * sn) * outer_half, (n0.y * cs + d0.y * sn) * outer_half), rail, c);
      }
      mesh.indices.insert(mesh.indices.end(), {centre, previous, next});
      previous = next;
    }
  }
  if (closed) quad(out_pair, first_in);
}

StrokeMesh tessellate_stroke(std::span<const ImVec2> points, const PointColor& color,
                             const StrokeOptions& options) {
  StrokeMesh mesh;
  tessellate_stroke(points, color, options, mesh);
  return mesh;
}

void draw_mesh(ImDrawList* list, const StrokeMesh& mesh) {
  if (mesh.indices.empty()) return;
  static int on = 1;
  list->AddCallback(premultiplied_marker, &on);
  list->PushTextureID(mesh.texture);
  // 16-bit indices: feed the mesh in pieces whose vertices fit one draw
  // command. Neighbouring triangles use neighbouring vertices, so a piece is
  // grown a few triangles at a time while its vertex range fits.
  constexpr size_t kMaxVertices = 60000, kStep = 18;
  size_t start = 0;
  while (start < mesh.indices.size()) {
    size_t end = start, lo = mesh.indices[start], hi = lo;
    if (start == 0 && mesh.vertices.size() <= kMaxVertices) {
      end = mesh.indices.size(), lo = 0, hi = mesh.vertices.size() - 1;  // the whole mesh at once
    }
    while (end < mesh.indices.size()) {
      const size_t step_end = std::min(end + kStep, mesh.indices.size());
      size_t nlo = lo, nhi = hi;
      for (size_t i = end; i < step_end; ++i) {
        nlo = std::min<size_t>(nlo, mesh.indices[i]);
        nhi = std::max<size_t>(nhi, mesh.indices[i]);
      }
      if (nhi - nlo + 1 > kMaxVertices && end > start) break;
      lo = nlo, hi = nhi, end = step_end;
    }
    const int vcount = static_cast<int>(hi - lo + 1), icount = static_cast<int>(end - start);
    list->PrimReserve(icount, vcount);
    const ImDrawIdx base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    list->_VtxWritePtr = std::copy(mesh.vertices.begin() + static_cast<std::ptrdiff_t>(lo),
                                   mesh.vertices.begin() + static_cast<std::ptrdiff_t>(hi + 1), list->_VtxWritePtr);
    list->_VtxCurrentIdx += static_cast<unsigned>(vcount);
    for (size_t i = start; i < end; ++i) *list->_IdxWritePtr++ = static_cast<ImDrawIdx>(base + (mesh.indices[i] - lo));
    start = end;
  }
  list->PopTextureID();
  list->AddCallback(premultiplied_marker, nullptr);
}

void draw_stroke(ImDrawList* list, std::span<const ImVec2> points, const PointColor& color,
                 const StrokeOptions& options) {
  // Kept from stroke to stroke: a figure of a thousand points is drawn anew
  // every frame.
  thread_local StrokeMesh scratch;
  tessellate_stroke(points, color, options, scratch);
  draw_mesh(list, scratch);
}

void draw_stroke(ImDrawList* list, std::span<const ImVec2> points, ImU32 color, float width) {
  StrokeOptions options;
  options.width = width;
  options.feather_px = list->_FringeScale;  // ImGui's fringe, in its own units
  options.pixels_per_point = 1.0f;
  // 1/32 physical pixel (in these units, as pixels_per_point is 1): a pixel's
  // coverage moves by at most 1/32, and software GL pays for every triangle.
  options.tolerance_px = 1.0f / 32.0f / std::max(ImGui::GetIO().DisplayFramebufferScale.x, 1.0f);
  draw_stroke(list, points, [color](const Rect&, ImVec2) { return color; }, options);
}

}  // namespace varnel::platform::gui
