#include "platform/gui/draw/frame_compare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gui/draw/painter.h"

namespace varnel::platform::gui {

namespace {

uint32_t bits(float v) {
  uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// A position in 1/16 physical pixel, counted from the first pixel centre:
// the sixteenth a position lies in, v such that it lies in
// [v / 16 + 0.5, (v + 1) / 16 + 0.5). Moves within one (a steady tone moves
// the meter's marker by a thousandth of a pixel between passes) change an
// anti-aliased edge by a fraction of one colour level; a hard edge changes
// a pixel only where it crosses that pixel's centre, which is where a
// sixteenth begins, however small the move.
constexpr int32_t kCentre = 8;  // a pixel centre, in sixteenths from the pixel's edge
int32_t sixteenths(float pixels) {
  if (!(std::fabs(pixels) < 1e8f)) return pixels > 0 ? INT32_MAX / 2 : INT32_MIN / 2;  // NaN counts as far off
  // Floored inline: this runs for every vertex of every frame, and both
  // frames compared are floored the same way.
  const float s = pixels * 16.0f - static_cast<float>(kCentre);
  const int32_t v = static_cast<int32_t>(s);
  return v - (s < static_cast<float>(v) ? 1 : 0);
}

constexpr uint32_t kPremultiplied = 1;

// A mismatch is resolved by the nearest pair of positions from which this
// many triangles agree again, looking at most kSearch triangles ahead in
// the two frames together; past that the rest of both frames differs.
constexpr size_t kAgree = 3, kSearch = 48;
// More differing runs than this, or rectangles covering more than this share
// of the window, and the whole window is drawn: cheaper than many passes.
constexpr size_t kMaxRuns = 64, kMaxRects = 8;
constexpr double kWholeShare = 0.6;
// What a rectangle drawn on its own costs beyond its pixels (a scissored
// draw of every command it meets, a copy to the window), in pixels: two
// rectangles are drawn as one where that adds fewer.
constexpr long kPassPixels = 2048;
// The damage is gathered on a grid of tiles 2^kTileShift pixels wide, then
// coarser ones while it makes more rectangles than kMaxTileRects (choosing
// among n rectangles costs n^3).
constexpr int kTileShift = 3;
constexpr size_t kMaxTileRects = 48;

struct Span {
  size_t begin, end;
};

bool agree(const std::vector<DamageTracker::Triangle>& a, size_t i, const std::vector<DamageTracker::Triangle>& b,
           size_t j) {
  for (size_t k = 0; k < kAgree; ++k) {
    const bool a_end = i + k == a.size(), b_end = j + k == b.size();
    if (a_end || b_end) return a_end && b_end;
    if (!(a[i + k] == b[j + k])) return false;
  }
  return true;
}

// The pixels `t` may light (pixel_rect.h); empty when clipped away.
PixelRect bounds_of(const DamageTracker::Triangle& t, int fb_w, int fb_h) {
  int32_t x0 = std::min({t.xy[0], t.xy[2], t.xy[4]}), x1 = std::max({t.xy[0], t.xy[2], t.xy[4]});
  int32_t y0 = std::min({t.xy[1], t.xy[3], t.xy[5]}), y1 = std::max({t.xy[1], t.xy[3], t.xy[5]});
  x0 = std::max(x0, t.clip[0]), y0 = std::max(y0, t.clip[1]);
  x1 = std::min(x1, t.clip[2]), y1 = std::min(y1, t.clip[3]);
  if (x1 < x0 || y1 < y0) return {};
  return pixels_lit_within_sixteenths(x0, y0, x1, y1).intersect({0, 0, fb_w, fb_h});
}

bool overlap(const PixelRect& a, const PixelRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// Unites rectangle `k` with every other it overlaps, until none does, so
// that the rectangles stay disjoint: each is drawn on its own, and a pixel
// in two would get a frame's translucent triangles twice.
void absorb(std::vector<PixelRect>& rects, size_t k) {
  for (size_t j = 0; j < rects.size();) {
    if (j != k && overlap(rects[k], rects[j])) {
      rects[k] = rects[k].unite(rects[j]);
      rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(j));
      if (j < k) --k;
      j = 0;
    } else {
      ++j;
    }
  }
}

// Unites the pair whose union adds the least area while there are too many
// rectangles, or while a union adds less than a pass of its own costs.
void merge(std::vector<PixelRect>& rects) {
  while (rects.size() > 1) {
    size_t bi = 0, bj = 0;
    long best = -1;
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        const long cost = static_cast<long>(rects[i].unite(rects[j]).area()) - rects[i].area() - rects[j].area();
        if (best < 0 || cost < best) best = cost, bi = i, bj = j;
      }
    if (rects.size() <= kMaxRects && best >= kPassPixels) return;
    rects[bi] = rects[bi].unite(rects[bj]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
    absorb(rects, bi);
  }
}

}  // namespace

void DamageTracker::Tiles::reset(int fb_w, int fb_h, int shift) {
  fb_w_ = fb_w, fb_h_ = fb_h, shift_ = shift;
  const int tile = 1 << shift;
  cols_ = (fb_w + tile - 1) >> shift, rows_ = (fb_h + tile - 1) >> shift;
  edges_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(cols_ + 1), 0);
  last_ = {};
  marked_ = false;
}

void DamageTracker::Tiles::add(const PixelRect& r) {
  if (r.empty()) return;
  const int tile = 1 << shift_;
  const PixelRect t{r.x0 >> shift_, r.y0 >> shift_, (r.x1 + tile - 1) >> shift_, (r.y1 + tile - 1) >> shift_};
  // Neighbouring triangles of a stroke mostly meet the same tiles.
  if (t == last_) return;
  last_ = t;
  // Where each row of tiles begins and ends being covered; summed up in
  // mark(), so a large triangle costs its rows, not its tiles.
  const int tx0 = t.x0, tx1 = t.x1, ty0 = t.y0, ty1 = t.y1;
  for (int ty = ty0; ty < ty1; ++ty) {
    int32_t* row = edges_.data() + static_cast<size_t>(ty) * static_cast<size_t>(cols_ + 1);
    ++row[tx0];
    --row[tx1];
  }
}

void DamageTracker::Tiles::mark() {
  tiles_.assign(static_cast<size_t>(rows_) * static_cast<size_t>(cols_), 0);
  for (int ty = 0; ty < rows_; ++ty) {
    const int32_t* row = edges_.data() + static_cast<size_t>(ty) * static_cast<size_t>(cols_ + 1);
    int32_t depth = 0;
    for (int tx = 0; tx < cols_; ++tx) {
      depth += row[tx];
      tiles_[static_cast<size_t>(ty) * static_cast<size_t>(cols_) + static_cast<size_t>(tx)] = depth > 0;
    }
  }
  marked_ = true;
}

bool DamageTracker::Tiles::coarsen() {
  if (!marked_) mark();
  if (cols_ <= 1 && rows_ <= 1) return false;
  // In place: a coarse tile is written no later than the first of the fine
  // tiles it is made of is read.
  const int cols = (cols_ + 1) / 2, rows = (rows_ + 1) / 2;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      uint8_t on = 0;
      for (int dy = 0; dy < 2 && 2 * y + dy < rows_; ++dy)
        for (int dx = 0; dx < 2 && 2 * x + dx < cols_; ++dx)
          on |= tiles_[static_cast<size_t>(2 * y + dy) * static_cast<size_t>(cols_) + static_cast<size_t>(2 * x + dx)];
      tiles_[static_cast<size_t>(y) * static_cast<size_t>(cols) + static_cast<size_t>(x)] = on;
    }
  cols_ = cols, rows_ = rows, ++shift_;
  return true;
}

void DamageTracker::Tiles::rects(std::vector<PixelRect>& out) {
  if (!marked_) mark();
  out.clear();
  // Runs of covered tiles row by row; a run as wide as one that ended on
  // the row above extends it.
  open_.clear();
  for (int ty = 0; ty < rows_; ++ty) {
    const int y0 = ty << shift_, y1 = std::min(y0 + (1 << shift_), fb_h_);
    next_open_.clear();
    size_t p = 0;
    const uint8_t* row = tiles_.data() + static_cast<size_t>(ty) * static_cast<size_t>(cols_);
    for (int tx = 0; tx < cols_;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      const int begin = tx;
      while (tx < cols_ && row[tx]) ++tx;
      const int x0 = begin << shift_, x1 = std::min(tx << shift_, fb_w_);
      while (p < open_.size() && out[open_[p]].x0 < x0) ++p;
      if (p < open_.size() && out[open_[p]].x0 == x0 && out[open_[p]].x1 == x1) {
        out[open_[p]].y1 = y1;
        next_open_.push_back(open_[p]);
      } else {
        next_open_.push_back(out.size());
        out.push_back({x0, y0, x1, y1});
      }
    }
    std::swap(open_, next_open_);
  }
}

void DamageTracker::encode(const ImDrawData& data, ImVec4 fill, Encoding& out) {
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

Damage DamageTracker::damage(const ImDrawData& data, ImVec4 fill) {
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
    if (!d.whole) {
      // Each differing triangle on its own: a run's bounds would hold the
      // whole plot for a curve across it, which covers a thin band of it.
      tiles_.reset(next_.fb_w, next_.fb_h, kTileShift);
      for (const auto& [old_span, new_span] : runs) {
        for (size_t k = old_span.begin; k < old_span.end; ++k) tiles_.add(bounds_of(a[k], next_.fb_w, next_.fb_h));
        for (size_t k = new_span.begin; k < new_span.end; ++k) tiles_.add(bounds_of(b[k], next_.fb_w, next_.fb_h));
      }
      tiles_.rects(d.rects);
      while (d.rects.size() > kMaxTileRects && tiles_.coarsen()) tiles_.rects(d.rects);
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
