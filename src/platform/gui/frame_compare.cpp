#include "platform/gui/frame_compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gui/painter.h"

namespace varnel::platform::gui {

namespace {

uint32_t bits(float v) {
  uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}


// A position in 1/16 physical pixel. Moves smaller than that (a steady tone
// moves the meter's marker by a thousandth of a pixel between passes) change
// an anti-aliased edge by a fraction of one colour level.
int32_t sixteenths(float pixels) {
  if (!(std::fabs(pixels) < 1e8f)) return pixels > 0 ? INT32_MAX / 2 : INT32_MIN / 2;  // NaN counts as far off
  // Rounded inline: this runs for every vertex of every frame, and both
  // frames compared are rounded the same way.
  const float s = pixels * 16.0f;
  return static_cast<int32_t>(s + (s >= 0.0f ? 0.5f : -0.5f));
}

constexpr uint32_t kPremultiplied = 1;

// A mismatch is resolved by the nearest pair of positions from which this
// many triangles agree again, looking at most kSearch triangles ahead in
// the two frames together; past that the rest of both frames differs.
constexpr size_t kAgree = 3, kSearch = 48;
// More differing runs than this, or rectangles covering more than this share
// of the window, and the whole window is drawn: cheaper than many passes.
constexpr size_t kMaxRuns = 64, kMaxRects = 6;
constexpr double kWholeShare = 0.6;

struct Span {
  size_t begin, end;
};

bool agree(const std::vector<PresentedFrame::Triangle>& a, size_t i, const std::vector<PresentedFrame::Triangle>& b,
           size_t j) {
  for (size_t k = 0; k < kAgree; ++k) {
    const bool a_end = i + k == a.size(), b_end = j + k == b.size();
    if (a_end || b_end) return a_end && b_end;
    if (!(a[i + k] == b[j + k])) return false;
  }
  return true;
}

// The pixels `t` may touch: its bounds within its clip, a pixel to spare on
// every side for rounding and anti-aliased edges; empty when clipped away.
PixelRect bounds_of(const PresentedFrame::Triangle& t, int fb_w, int fb_h) {
  int32_t x0 = std::min({t.xy[0], t.xy[2], t.xy[4]}), x1 = std::max({t.xy[0], t.xy[2], t.xy[4]});
  int32_t y0 = std::min({t.xy[1], t.xy[3], t.xy[5]}), y1 = std::max({t.xy[1], t.xy[3], t.xy[5]});
  x0 = std::max(x0, t.clip[0]), y0 = std::max(y0, t.clip[1]);
  x1 = std::min(x1, t.clip[2]), y1 = std::min(y1, t.clip[3]);
  if (x1 < x0 || y1 < y0) return {};
  auto floor16 = [](int32_t v) { return static_cast<int>(std::floor(v / 16.0)); };
  auto ceil16 = [](int32_t v) { return static_cast<int>(std::ceil(v / 16.0)); };
  return PixelRect{floor16(x0) - 1, floor16(y0) - 1, ceil16(x1) + 1, ceil16(y1) + 1}.intersect({0, 0, fb_w, fb_h});
}

bool touch(const PixelRect& a, const PixelRect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Merges rectangles that touch, then the pair whose union adds the least
// area while there are too many; what is left is disjoint.
void merge(std::vector<PixelRect>& rects) {
  for (;;) {
    size_t bi = 0, bj = 0;
    bool touching = false;
    for (size_t i = 0; i < rects.size() && !touching; ++i)
      for (size_t j = i + 1; j < rects.size() && !touching; ++j)
        if (touch(rects[i], rects[j])) bi = i, bj = j, touching = true;
    if (!touching) {
      if (rects.size() <= kMaxRects) return;
      long best = -1;
      for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
          const long cost = static_cast<long>(rects[i].unite(rects[j]).area()) - rects[i].area() - rects[j].area();
          if (best < 0 || cost < best) best = cost, bi = i, bj = j;
        }
    }
    rects[bi] = rects[bi].unite(rects[bj]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
  }
}

}  // namespace

void PresentedFrame::encode(const ImDrawData& data, ImVec4 fill, Frame& out) {
  const float sx = data.FramebufferScale.x, sy = data.FramebufferScale.y;
  out.display = {bits(data.DisplayPos.x), bits(data.DisplayPos.y), bits(data.DisplaySize.x),
                 bits(data.DisplaySize.y), bits(sx), bits(sy), bits(fill.x), bits(fill.y), bits(fill.z), bits(fill.w)};
  out.callback = false;
  out.fb_w = static_cast<int>(data.DisplaySize.x * sx);
  out.fb_h = static_cast<int>(data.DisplaySize.y * sy);
  out.triangles.clear();
  const ImVec2 off = data.DisplayPos;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    bool premultiplied = false;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback == premultiplied_marker) {
        premultiplied = cmd.UserCallbackData != nullptr;
        continue;
      }
      if (cmd.UserCallback == ImDrawCallback_ResetRenderState) continue;
      if (cmd.UserCallback) {
        // Nothing is known of what it draws, even when it is the same
        // callback with the same data as last time.
        out.callback = true;
        continue;
      }
      Triangle t{};
      t.clip = {sixteenths((cmd.ClipRect.x - off.x) * sx), sixteenths((cmd.ClipRect.y - off.y) * sy),
                sixteenths((cmd.ClipRect.z - off.x) * sx), sixteenths((cmd.ClipRect.w - off.y) * sy)};
      // Whole: a stroke's texture id carries its shader's parameters.
      t.texture = reinterpret_cast<uintptr_t>(cmd.TextureId);
      t.state = premultiplied ? kPremultiplied : 0;
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      for (unsigned i = 0; i + 3 <= cmd.ElemCount; i += 3) {
        for (int k = 0; k < 3; ++k) {
          const ImDrawVert& v = list->VtxBuffer.Data[cmd.VtxOffset + idx[i + k]];
          t.xy[2 * k] = sixteenths((v.pos.x - off.x) * sx);
          t.xy[2 * k + 1] = sixteenths((v.pos.y - off.y) * sy);
          t.uv[2 * k] = bits(v.uv.x);
          t.uv[2 * k + 1] = bits(v.uv.y);
          t.col[k] = v.col;
        }
        out.triangles.push_back(t);
      }
    }
  }
}

Damage PresentedFrame::damage(const ImDrawData& data, ImVec4 fill) {
  encode(data, fill, next_);
  const bool comparable = valid_ && !next_.callback && next_.display == last_.display;
  const std::vector<Triangle>& a = last_.triangles;
  const std::vector<Triangle>& b = next_.triangles;
  Damage d;
  if (!comparable) {
    d.whole = true;
  } else {
    // Differing runs: [old span, new span] pairs between common runs.
    std::vector<std::pair<Span, Span>> runs;
    // The frames' common tail first: a run that differs all through (a view
    // drawn anew) then ends where the tail begins, not at the frames' ends,
    // so what follows it (the top panel) is not drawn again.
    size_t tail = 0;
    while (tail < a.size() && tail < b.size() && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;
    const size_t a_end = a.size() - tail, b_end = b.size() - tail;
    size_t i = 0, j = 0;
    while ((i < a_end || j < b_end) && !d.whole) {
      if (i < a_end && j < b_end && a[i] == b[j]) {
        ++i, ++j;
        continue;
      }
      size_t ra = a_end, rb = b_end;  // where they agree again; the tail if nowhere near
      bool found = false;
      for (size_t dist = 1; dist <= kSearch && !found; ++dist)
        for (size_t k = 0; k <= dist && !found; ++k)
          if (i + k <= a_end && j + dist - k <= b_end && agree(a, i + k, b, j + dist - k))
            ra = i + k, rb = j + dist - k, found = true;
      runs.push_back({{i, ra}, {j, rb}});
      if (runs.size() > kMaxRuns) d.whole = true;
      i = ra, j = rb;
    }
    for (const auto& [old_span, new_span] : runs) {
      if (d.whole) break;
      PixelRect r;
      auto add = [&](const std::vector<Triangle>& frame, Span span) {
        for (size_t k = span.begin; k < span.end; ++k) r = r.unite(bounds_of(frame[k], next_.fb_w, next_.fb_h));
      };
      add(a, old_span);
      add(b, new_span);
      if (!r.empty()) d.rects.push_back(r);
    }
    if (!d.whole) {
      merge(d.rects);
      long area = 0;
      for (const PixelRect& r : d.rects) area += r.area();
      if (area > kWholeShare * next_.fb_w * next_.fb_h) d.whole = true;
    }
  }
  if (d.whole) d.rects.assign(1, PixelRect{0, 0, next_.fb_w, next_.fb_h});
  std::swap(last_, next_);
  valid_ = true;
  return d;
}

}  // namespace varnel::platform::gui
