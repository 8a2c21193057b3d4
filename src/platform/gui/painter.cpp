#include "platform/gui/painter.h"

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

namespace {
ImVec2 normal_of(ImVec2 a, ImVec2 b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return ImVec2(0, 0);
  return ImVec2(dy / len, -dx / len);
}
// The sum of a colour's four bytes.
unsigned weight(ImU32 c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) + (c >> 24); }
}  // namespace

StrokeMesh tessellate_stroke(std::span<const ImVec2> points, const PointColor& color,
                             const StrokeOptions& options, ImVec2 white_uv) {
  StrokeMesh mesh;
  const size_t n = points.size();
  if (n < 2) return mesh;
  const bool closed = options.closed && n > 2;
  const float feather = options.feather_px / std::max(options.pixels_per_point, 1e-6f);
  float core_half = 0.0f, color_scale = 1.0f;
  if (options.width > feather) {
    core_half = (options.width - feather) * 0.5f;
  } else if (feather > 0) {
    color_scale = options.width / feather;
  }
  const float outer_half = core_half + feather;
  const Rect bounds = bounding_rect(points);

  mesh.vertices.reserve(n * 4);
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
    ImVec2 p = points[i];
    ImU32 c = scale_color(color(bounds, p), color_scale);
    const float offsets[4] = {outer_half, core_half, -core_half, -outer_half};
    for (int k = 0; k < 4; ++k) {
      ImDrawVert v;
      v.pos = ImVec2(p.x + m.x * offsets[k], p.y + m.y * offsets[k]);
      v.uv = white_uv;
      v.col = (k == 0 || k == 3) ? 0u : c;
      mesh.vertices.push_back(v);
    }
  }
  const size_t segments = closed ? n : n - 1;
  mesh.indices.reserve(segments * 18);
  for (size_t s = 0; s < segments; ++s) {
    unsigned a = static_cast<unsigned>(s * 4), b = static_cast<unsigned>(((s + 1) % n) * 4);
    // Two triangles cannot blend a colour that changes along a band that
    // fades across it: one diagonal overweighs the brighter end, the other
    // the darker. Choosing by which end is brighter keeps that error on the
    // same side of the stroke all along it; a fixed diagonal moves it to the
    // other side wherever the colour turns from rising to falling, and a
    // line bright in its middle bends there.
    const bool next_brighter = weight(mesh.vertices[b + 1].col) > weight(mesh.vertices[a + 1].col);
    for (unsigned k = 0; k < 3; ++k) {
      unsigned i0 = a + k, i1 = a + k + 1, j0 = b + k, j1 = b + k + 1;
      if (next_brighter) {
        mesh.indices.insert(mesh.indices.end(), {i0, i1, j1, i0, j1, j0});
      } else {
        mesh.indices.insert(mesh.indices.end(), {i0, i1, j0, i1, j1, j0});
      }
    }
  }
  return mesh;
}

void draw_mesh(ImDrawList* list, const StrokeMesh& mesh) {
  if (mesh.indices.empty()) return;
  static int on = 1;
  list->AddCallback(premultiplied_marker, &on);
  // 16-bit indices: feed the mesh in pieces whose vertices fit one draw command.
  constexpr size_t kMaxVertices = 60000;
  size_t start = 0;
  while (start < mesh.indices.size()) {
    // Each run of 18 indices (one segment) uses vertices of two points.
    size_t end = start, lo = mesh.indices[start], hi = lo;
    while (end < mesh.indices.size()) {
      size_t seg_end = std::min(end + 18, mesh.indices.size());
      size_t nlo = lo, nhi = hi;
      for (size_t i = end; i < seg_end; ++i) {
        nlo = std::min<size_t>(nlo, mesh.indices[i]);
        nhi = std::max<size_t>(nhi, mesh.indices[i]);
      }
      if (nhi - nlo + 1 > kMaxVertices && end > start) break;
      lo = nlo, hi = nhi, end = seg_end;
    }
    const int vcount = static_cast<int>(hi - lo + 1), icount = static_cast<int>(end - start);
    list->PrimReserve(icount, vcount);
    const ImDrawIdx base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
    for (size_t v = lo; v <= hi; ++v) list->PrimWriteVtx(mesh.vertices[v].pos, mesh.vertices[v].uv, mesh.vertices[v].col);
    for (size_t i = start; i < end; ++i)
      list->PrimWriteIdx(static_cast<ImDrawIdx>(base + (mesh.indices[i] - lo)));
    start = end;
  }
  list->AddCallback(premultiplied_marker, nullptr);
}

void draw_stroke(ImDrawList* list, std::span<const ImVec2> points, const PointColor& color,
                 const StrokeOptions& options) {
  draw_mesh(list, tessellate_stroke(points, color, options, list->_Data->TexUvWhitePixel));
}

}  // namespace varnel::platform::gui
