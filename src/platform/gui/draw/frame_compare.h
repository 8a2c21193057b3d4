#pragma once
// Decides which pixels a frame's draw data would change against the frame
// last presented in the same window. The loop builds a frame for every repaint
// request but renders only what differs: nothing for an unchanged picture
// (silence, a steady tone), a few small rectangles for a changing tone (the
// frequency text and the meter's marker), the whole window otherwise.
//
// Why skipping is safe: a skipped frame issues no GL draws and no present, so
// the window keeps showing the last presented frame, whose draw data and
// fill equal this one's. What neither describes is handled by invalidate():
// the window's contents lost (exposed), its size changed, or a texture's
// pixels replaced under the same texture id (every texture update
// invalidates every window). A draw callback other than the renderer's own
// markers may draw anything: a frame that holds one is drawn whole.
//
// Why drawing only the damaged rectangles is safe: a frame is taken as the
// sequence of its triangles, each with the state it is drawn in (clip
// rectangle, texture, colour conversion). Old and new sequences are matched
// into common runs and differing runs. A pixel outside every differing
// triangle (of either frame) is covered by the same triangles of the common
// runs, in the same order and state, so it blends to the same value. The
// rectangles cover every differing triangle's bounds within its clip, with a
// pixel to spare; inside them the whole new frame is drawn again. They are
// disjoint: a pixel in two would get the frame's translucent triangles twice.

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/gui/draw/pixel_rect.h"

namespace varnel::platform::gui {

struct Damage {
  bool whole = false;            // redraw the whole window
  std::vector<PixelRect> rects;  // else these, disjoint; none: nothing changed
  bool empty() const { return !whole && rects.empty(); }
};

class DamageTracker {
 public:
  // What of `data`, on a window filled with `fill`, must be drawn and
  // presented against the frame last remembered; the whole window when
  // nothing is remembered. `data` is then remembered as presented.
  // Allocates only when a frame outgrows the ones before.
  Damage damage(const ImDrawData& data, ImVec4 fill);
  // The next frame is presented whole whatever it holds.
  void invalidate() { valid_ = false; }

  // One triangle as drawn: its vertices (positions in 1/16 physical pixel,
  // UVs, colours) and its state.
  struct Triangle {
    std::array<int32_t, 4> clip;  // framebuffer pixels, 1/16
    uint64_t texture = 0;
    uint32_t state = 0;           // 1: premultiplied colours
    std::array<int32_t, 6> xy;    // 1/16 physical pixel
    std::array<uint32_t, 6> uv;
    std::array<uint32_t, 3> col;
    friend bool operator==(const Triangle&, const Triangle&) = default;
  };

 private:
  struct Encoding {
    std::array<uint32_t, 10> display{};  // position, size, scale, fill
    int fb_w = 0, fb_h = 0;
    bool callback = false;  // holds a draw callback we know nothing of
    std::vector<Triangle> triangles;
  };
  static void encode(const ImDrawData& data, ImVec4 fill, Encoding& out);

  // The pixels to draw again, gathered on a grid of square tiles.
  class Tiles {
   public:
    // Tiles 2^shift pixels wide, none covered.
    void reset(int fb_w, int fb_h, int shift);
    // Covers the tiles `r` meets.
    void add(const PixelRect& r);
    // Tiles twice as wide, each covered where one of its four was; false
    // once a single tile holds the framebuffer.
    bool coarsen();
    // Disjoint rectangles holding every covered tile, within the framebuffer.
    void rects(std::vector<PixelRect>& out);

   private:
    void mark();
    int fb_w_ = 0, fb_h_ = 0, shift_ = 0, cols_ = 0, rows_ = 0;
    PixelRect last_;  // in tiles
    bool marked_ = false;
    std::vector<int32_t> edges_;
    std::vector<uint8_t> tiles_;
    std::vector<size_t> open_, next_open_;
  };

  Encoding last_, next_;
  Tiles tiles_;
  bool valid_ = false;
};

}  // namespace varnel::platform::gui
