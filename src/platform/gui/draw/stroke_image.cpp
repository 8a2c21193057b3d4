#include "platform/gui/draw/stroke_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gui/draw/draw_context.h"
#include "platform/gui/draw/feather.h"
#include "platform/gui/draw/pixel_rect.h"

namespace varnel::platform::gui {

namespace {

struct Corner {
  float x, y, u;
};

bool before(const Corner& a, const Corner& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); }

// An edge from `p` to `q` (p before q) as a row crossing: x at the row
// through y. Both triangles on an edge make it from the same corners in the
// same order, so they agree to the bit on which pixels lie left of it. (This
// file is built without contracting to fused multiply-adds, which could
// round two uses apart.)
struct Edge {
  float x0, y0, slope;
  Edge(const Corner& p, const Corner& q) : x0(p.x), y0(p.y), slope((q.x - p.x) / (q.y - p.y)) {}
  float at(float y) const { return x0 + (y - y0) * slope; }
};

struct Plane {
  float* coverage;  // of one stroke: feather::coverage summed
  int stride;
  int* first;  // per row, the first and the end of the pixels written
  int* end;
};

// Four pixels of a row at a time. Spans are short, so a row's last group
// is masked.
using feather::bits_and;
using feather::Lanes;
using feather::Mask;
constexpr Lanes kLaneIndex{0.0f, 1.0f, 2.0f, 3.0f};
constexpr int kLanes = 4;
constexpr int kBandRows = 8;

inline Lanes load(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void store(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Adds the coverage to the pixels [from, to) of a row, four at a time,
// where u runs from u0 at `from` by du a pixel.
inline void add_span(float* plane, int from, int to, float u0, float du, float edge) {
  const float end = static_cast<float>(to);
  Lanes at = kLaneIndex + static_cast<float>(from);
  Lanes u = u0 + du * kLaneIndex;
  const float step_u = du * static_cast<float>(kLanes);
  for (int g = from; g < to; g += kLanes) {
    const Mask in_span = at < end;
    store(plane + g, load(plane + g) + bits_and(feather::coverage(u, Lanes{} + edge), in_span));
    at += static_cast<float>(kLanes);
    u += step_u;
  }
}

// Adds the coverage of one triangle at the centres of the pixels it owns:
// rows whose centre lies in (top, bottom], and in a row the pixels whose
// centre lies in [left edge, right edge), as GL fills (pixel_rect.h).
void add_triangle(Corner a, Corner b, Corner c, const PixelRect& r, float edge, Plane& planes) {
  if (before(b, a)) std::swap(a, b);
  if (before(c, b)) std::swap(b, c);
  if (before(b, a)) std::swap(a, b);
  const float area2 = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (!(area2 != 0.0f)) return;
  const float dudx = ((b.u - a.u) * (c.y - a.y) - (c.u - a.u) * (b.y - a.y)) / area2;
  const float dudy = ((b.x - a.x) * (c.u - a.u) - (c.x - a.x) * (b.u - a.u)) / area2;
  // b left of the long edge a-c: the short edges bound the rows on the left.
  const bool short_left = area2 < 0.0f;
  const int row0 = std::max(r.y0, first_row_below(a.y));
  const int row1 = std::min(r.y1, first_row_below(c.y));
  if (row1 <= row0) return;
  const Edge long_edge(a, c);
  // An edge that crosses no row is not made (a level one would divide by 0).
  const int row_b = std::clamp(first_row_below(b.y), row0, row1);
  const auto rows = [&](int from, int to, const Edge& short_edge) {
    for (int py = from; py < to; ++py) {
      const float yc = static_cast<float>(py) + 0.5f;
      const float long_x = long_edge.at(yc);
      const float short_x = short_edge.at(yc);
      const float left = short_left ? short_x : long_x, right = short_left ? long_x : short_x;
      const int x0 = std::max(r.x0, first_column_from(left));
      const int x1 = std::min(r.x1, first_column_from(right));
      if (x1 <= x0) continue;
      // Groups from the span's first pixel: the last may reach past the row
      // (into the next, or the planes' spare lanes), where it adds 0.
      const int g0 = x0 - r.x0, g1 = x1 - r.x0;
      const float u0 = a.u + dudx * (static_cast<float>(r.x0 + g0) + 0.5f - a.x) + dudy * (yc - a.y);
      const size_t row = static_cast<size_t>(py - r.y0) * static_cast<size_t>(planes.stride);
      planes.first[py - r.y0] = std::min(planes.first[py - r.y0], g0);
      planes.end[py - r.y0] = std::max(planes.end[py - r.y0], g1);
      add_span(planes.coverage + row, g0, g1, u0, dudx, edge);
    }
  };
  if (row_b > row0) rows(row0, row_b, Edge(a, b));
  if (row1 > row_b) rows(row_b, row1, Edge(b, c));
}

// The light of `N` strokes' planes in their colours, rounded once, four
// pixels at a time, over the pixels each row wrote; the planes are left 0.
// `N` fixed, so the planes and colours stay in registers.
template <size_t N>
void sum_light(float* const* planes, const float (*rgba)[4], const int* first, const int* end, int rows, int stride,
               uint32_t* pixels) {
  using Words = uint32_t __attribute__((vector_size(16)));
  using Ints = int32_t __attribute__((vector_size(16)));
  constexpr int shifts[4] = {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT, IM_COL32_A_SHIFT};
  float* plane[N];
  float colour[N][4];
  for (size_t m = 0; m < N; ++m) {
    plane[m] = planes[m];
    for (int k = 0; k < 4; ++k) colour[m][k] = rgba[m][k];
  }
  for (int y = 0; y < rows; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(stride);
    // Whole groups of the row's own (its stride is one of groups).
    const size_t from = row + static_cast<size_t>(first[y] & ~(kLanes - 1));
    const size_t to = row + static_cast<size_t>(std::max(first[y], end[y]));
    for (size_t i = from; i < to; i += kLanes) {
      Lanes sum[4] = {};
      for (size_t m = 0; m < N; ++m) {
        const Lanes v = load(plane[m] + i);
        for (int k = 0; k < 4; ++k) sum[k] += v * colour[m][k];
        store(plane[m] + i, Lanes{});
      }
      Words p{};
      for (int k = 0; k < 4; ++k) {
        Lanes v = sum[k] + 0.5f;
        v = v < 255.0f ? v : Lanes{} + 255.0f;
        p |= reinterpret_cast<Words>(__builtin_convertvector(v, Ints)) << shifts[k];
      }
      std::memcpy(pixels + i, &p, sizeof p);
    }
  }
}
using SumLight = void (*)(float* const*, const float (*)[4], const int*, const int*, int, int, uint32_t*);

uint32_t channel(ImU32 c, int shift) { return c >> shift & 0xFF; }

}  // namespace

void rasterize_strokes(std::span<const StrokeMesh* const> meshes, ImVec2 origin, float scale, const PixelRect& clip,
                       StrokeImage& out) {
  out.pixels.clear();
  out.parts.clear();
  out.rect = {};
  if (meshes.size() > kMaxImageStrokes) meshes = meshes.first(kMaxImageStrokes);
  // Beyond 2^24 pixels floats have no whole pixels left (and rows and
  // columns no ints): a triangle with a corner that far, or a NaN, is left
  // out, and so is it from the bounds.
  constexpr float kFar = 16777216.0f;
  const auto near = [](const Corner& c) { return std::fabs(c.x) < kFar && std::fabs(c.y) < kFar; };
  // In pixels, each once: a vertex serves up to six triangles.
  thread_local std::vector<std::vector<Corner>> corners;
  if (corners.size() < meshes.size()) corners.resize(meshes.size());
  float x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
  for (size_t m = 0; m < meshes.size(); ++m) {
    const StrokeMesh& mesh = *meshes[m];
    corners[m].resize(mesh.vertices.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      const ImDrawVert& v = mesh.vertices[i];
      const Corner c{(v.pos.x - origin.x) * scale, (v.pos.y - origin.y) * scale, v.uv.x};
      corners[m][i] = c;
      if (!near(c) || mesh.indices.size() < 3) continue;
      x0 = std::min(x0, c.x), y0 = std::min(y0, c.y);
      x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
    }
  }
  if (!(x1 >= x0)) return;
  // The pixels whose centres the triangles may hold: the rows and spans
  // below take exactly those.
  const PixelRect r = pixels_within(x0, y0, x1, y1).intersect(clip);
  if (r.empty()) return;
  out.rect = r;
  // Rows of whole groups of four.
  out.stride = (r.x1 - r.x0 + kLanes - 1) & ~(kLanes - 1);
  // All 0 (cleared above): pixels no stroke reaches stay dark.
  out.pixels.resize(static_cast<size_t>(out.stride) * static_cast<size_t>(r.y1 - r.y0));

  // A plane of coverage per stroke, kept from frame to frame with its size
  // (the figure is drawn anew every frame), and all 0 between uses: only
  // what a stroke wrote is read and cleared again.
  thread_local std::vector<std::vector<float>> planes;
  thread_local std::vector<int> written_first, written_end;
  const int stride = out.stride, rows = r.y1 - r.y0;
  const size_t plane_size = static_cast<size_t>(stride) * static_cast<size_t>(rows) + kLanes;
  if (planes.size() < meshes.size()) planes.resize(meshes.size());
  written_first.assign(static_cast<size_t>(rows), stride);
  written_end.assign(static_cast<size_t>(rows), 0);
  for (size_t m = 0; m < meshes.size(); ++m) {
    const StrokeMesh& mesh = *meshes[m];
    if (mesh.indices.size() < 3) continue;
    if (planes[m].size() < plane_size) planes[m].resize(plane_size, 0.0f);
    Plane plane{planes[m].data(), stride, written_first.data(), written_end.data()};
    const float edge = mesh.vertices[0].uv.y;
    const std::vector<Corner>& at = corners[m];
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
      const Corner a = at[mesh.indices[t]], b = at[mesh.indices[t + 1]], c = at[mesh.indices[t + 2]];
      if (near(a) && near(b) && near(c)) add_triangle(a, b, c, r, edge, plane);
    }
  }

  // The light of every stroke, rounded once.
  const int shifts[4] = {IM_COL32_R_SHIFT, IM_COL32_G_SHIFT, IM_COL32_B_SHIFT, IM_COL32_A_SHIFT};
  // The planes of the strokes that drew, and their colours, on the stack:
  // the loop below keeps them in registers.
  float rgba[kMaxImageStrokes][4];
  float* lit[kMaxImageStrokes];
  size_t lit_count = 0;
  for (size_t m = 0; m < meshes.size(); ++m) {
    if (meshes[m]->indices.size() < 3) continue;
    const ImU32 color = meshes[m]->vertices[0].col;
    for (int k = 0; k < 4; ++k) rgba[lit_count][k] = static_cast<float>(channel(color, shifts[k]));
    lit[lit_count++] = planes[m].data();
  }
  // Bands of rows, each as wide as what its rows wrote: a thin figure lights
  // a small part of its bounds, and GL pays for every pixel it draws.
  for (int y0 = 0; y0 < rows; y0 += kBandRows) {
    const int y1 = std::min(rows, y0 + kBandRows);
    int first = stride, end = 0;
    for (int y = y0; y < y1; ++y) first = std::min(first, written_first[y]), end = std::max(end, written_end[y]);
    if (end > first) out.parts.push_back({r.x0 + first, r.y0 + y0, r.x0 + end, r.y0 + y1});
  }
  const SumLight sums[kMaxImageStrokes] = {sum_light<1>, sum_light<2>, sum_light<3>, sum_light<4>};
  if (lit_count > 0)
    sums[lit_count - 1](lit, rgba, written_first.data(), written_end.data(), rows, stride, out.pixels.data());
}

std::optional<uint32_t> stroke_image_serial(ImTextureID texture) {
  return texture_tag_value(texture, TextureTag::stroke_image);
}

const StrokeImage* find_stroke_image(uint32_t serial) {
  const DrawContext* data = draw_context();
  if (!data) return nullptr;
  for (const StrokeImageSlot& slot : data->stroke_images) {
    if (slot.serial == serial) return &slot.image;
  }
  return nullptr;
}

void draw_additive_strokes_as_cached_image(ImDrawList* list, std::span<const AdditiveStroke> strokes, ImGuiID owner) {
  DrawContext* data = draw_context();
  if (strokes.size() > kMaxImageStrokes) strokes = strokes.first(kMaxImageStrokes);
  thread_local StrokeMesh meshes[kMaxImageStrokes];
  const StrokeMesh* drawn[kMaxImageStrokes];
  for (size_t k = 0; k < strokes.size(); ++k) {
    const AdditiveStroke& s = strokes[k];
    const ImU32 color = s.color;
    tessellate_stroke(s.points, [color](const Rect&, ImVec2) { return color; }, s.options, meshes[k]);
    drawn[k] = &meshes[k];
  }
  if (!data || !data->cpu_stroke_images) {
    // A driver that rasterises on the GPU draws the triangles for next to nothing.
    for (size_t k = 0; k < strokes.size(); ++k) draw_mesh(list, meshes[k]);
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 origin = ImGui::GetMainViewport()->Pos;
  const float scale = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
  const ImVec2 cmin = list->GetClipRectMin(), cmax = list->GetClipRectMax();
  // The pixels the renderer's scissor keeps.
  const PixelRect clip = pixels_within(ImVec4(cmin.x, cmin.y, cmax.x, cmax.y), origin, ImVec2(scale, scale));

  auto slot = std::find_if(data->stroke_images.begin(), data->stroke_images.end(),
                           [owner](const StrokeImageSlot& s) { return s.owner == owner; });
  if (slot == data->stroke_images.end()) {
    slot = data->stroke_images.emplace(data->stroke_images.end());
    slot->owner = owner;
  }
  // A new serial only for a new picture: an unchanged figure leaves the
  // frame unchanged.
  bool same = slot->serial != 0 && slot->clip == clip && slot->sizes.size() == strokes.size();
  for (size_t k = 0, at = 0; same && k < strokes.size(); at += meshes[k].vertices.size(), ++k) {
    const std::vector<ImDrawVert>& v = meshes[k].vertices;
    same = slot->sizes[k] == v.size() && std::memcmp(slot->vertices.data() + at, v.data(), v.size() * sizeof(ImDrawVert)) == 0;
  }
  if (!same) {
    static uint32_t next_serial = 0;
    slot->serial = ++next_serial == 0 ? ++next_serial : next_serial;
    slot->vertices.clear();
    slot->sizes.clear();
    for (size_t k = 0; k < strokes.size(); ++k) {
      slot->vertices.insert(slot->vertices.end(), meshes[k].vertices.begin(), meshes[k].vertices.end());
      slot->sizes.push_back(meshes[k].vertices.size());
    }
    slot->clip = clip;
    rasterize_strokes({drawn, strokes.size()}, origin, scale, clip, slot->image);
  }
  const PixelRect& r = slot->image.rect;
  if (r.empty()) return;
  const auto point = [&](int x, int y) {
    return ImVec2(origin.x + static_cast<float>(x) / scale, origin.y + static_cast<float>(y) / scale);
  };
  const ImTextureID texture =
      tagged_texture(TextureTag::stroke_image, slot->serial);
  const float w = static_cast<float>(r.x1 - r.x0), h = static_cast<float>(r.y1 - r.y0);
  const auto uv = [&](int x, int y) {
    return ImVec2(static_cast<float>(x - r.x0) / w, static_cast<float>(y - r.y0) / h);
  };
  list->PushTextureID(texture);
  const std::vector<PixelRect>& parts = slot->image.parts;
  list->PrimReserve(static_cast<int>(parts.size()) * 6, static_cast<int>(parts.size()) * 4);
  for (const PixelRect& p : parts) {
    list->PrimRectUV(point(p.x0, p.y0), point(p.x1, p.y1), uv(p.x0, p.y0), uv(p.x1, p.y1), IM_COL32_WHITE);
  }
  list->PopTextureID();
}

}  // namespace varnel::platform::gui
