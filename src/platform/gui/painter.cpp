#include "platform/gui/painter.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

namespace varnel::platform::gui {

void premultiplied_marker(const ImDrawList*, const ImDrawCmd*) {}

namespace {
// The top byte of a feather texture id; GL texture names stay far below.
constexpr uint64_t kFeatherTag = 0xFE;
constexpr unsigned kShapeMax = 0xFFF;  // 12 bits each
}  // namespace

ImTextureID feather_texture(const FeatherShape& shape) {
  const uint64_t v = kFeatherTag << 56 | uint64_t{std::min(shape.inner_edge, kShapeMax)} << 44 |
                     uint64_t{std::min(shape.inner_scale, kShapeMax)} << 32 | shape.inner_color;
  return reinterpret_cast<ImTextureID>(static_cast<uintptr_t>(v));
}

std::optional<FeatherShape> feather_shape(ImTextureID texture) {
  const uint64_t v = reinterpret_cast<uintptr_t>(texture);
  if (v >> 56 != kFeatherTag) return std::nullopt;
  return FeatherShape{static_cast<ImU32>(v & 0xFFFFFFFFu), static_cast<unsigned>(v >> 32 & kShapeMax),
                      static_cast<unsigned>(v >> 44 & kShapeMax)};
}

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
  float outer_half = band.outer_half;
  FeatherShape shape;
  const InnerLine& inner = options.inner;
  const Band in = band_of(inner.width, inner.feather_px / ppp);
  if (inner.width > 0 && inner.color != 0 && in.feather > 0) {
    // In sixteenths, and the mesh's width from the rounded values, so the
    // shader and the mesh agree.
    const auto sixteenths = [](float v) {
      return static_cast<unsigned>(std::clamp(std::lround(v * 16), 1L, long{kShapeMax}));
    };
    shape.inner_scale = sixteenths(unit / in.feather);
    shape.inner_edge = sixteenths(in.outer_half / in.feather);
    shape.inner_color = scale_color(inner.color, in.color_scale);
    outer_half =
        std::max(outer_half, unit * static_cast<float>(shape.inner_edge) / static_cast<float>(shape.inner_scale));
  }
  mesh.texture = feather_texture(shape);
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

  mesh.vertices.resize(n * 2);
  for (size_t i = 0; i < n; ++i) {
    // The miter direction: the mean of the neighbouring segments' normals,
    // lengthened so the edges stay parallel, bounded for sharp turns.
    bool has_prev = closed || i > 0, has_next = closed || i + 1 < n;
    ImVec2 n0 = has_prev ? normal_of(points[(i + n - 1) % n], points[i]) : ImVec2(0, 0);
    ImVec2 n1 = has_next ? normal_of(points[i], points[(i + 1) % n]) : ImVec2(0, 0);
    if (!has_prev) n0 = n1;
    if (!has_next) n1 = n0;
    ImVec2 m((n0.x + n1.x) * 0.5f, (n0.y + n1.y) * 0.5f);
    float d2 = m.x * m.x + m.y * m.y;
    if (d2 > 1e-6f) {
      float inv = std::min(1.0f / d2, 100.0f);
      m = ImVec2(m.x * inv, m.y * inv);
    } else {
      m = n0;
    }
    const ImVec2 p = points[i];
    const ImU32 c = scale_color(color(bounds, p), color_scale);
    mesh.vertices[2 * i] = ImDrawVert{ImVec2(p.x + m.x * outer_half, p.y + m.y * outer_half), ImVec2(rail, edge), c};
    mesh.vertices[2 * i + 1] =
        ImDrawVert{ImVec2(p.x - m.x * outer_half, p.y - m.y * outer_half), ImVec2(-rail, edge), c};
  }
  const size_t segments = closed ? n : n - 1;
  mesh.indices.resize(segments * 6);
  unsigned* out = mesh.indices.data();
  for (size_t s = 0; s < segments; ++s) {
    const unsigned a = static_cast<unsigned>(s * 2), b = static_cast<unsigned>(((s + 1) % n) * 2);
    // One quad per segment. The colour changes along it only, so the two
    // triangles blend it as a linear ramp from end to end.
    const unsigned quad[6] = {a, a + 1, b + 1, a, b + 1, b};
    out = std::copy(quad, quad + 6, out);
  }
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
