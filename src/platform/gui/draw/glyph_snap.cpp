#include "platform/gui/draw/glyph_snap.h"

#include <cmath>

namespace varnel::platform::gui {

namespace {

bool whole(float v) { return v == std::floor(v); }

// The four corners ImFont::RenderText writes for a glyph: top left, top
// right, bottom right, bottom left, with the UVs of the same corners.
bool is_glyph(const ImDrawVert* q, ImVec2 white_uv) {
  return q[0].pos.y == q[1].pos.y && q[2].pos.y == q[3].pos.y && q[0].pos.x == q[3].pos.x &&
         q[1].pos.x == q[2].pos.x && q[0].uv.y == q[1].uv.y && q[2].uv.y == q[3].uv.y && q[0].uv.x == q[3].uv.x &&
         q[1].uv.x == q[2].uv.x && (q[0].uv.x != white_uv.x || q[0].uv.y != white_uv.y);
}

}  // namespace

void snap_glyphs_to_pixels(ImDrawData& data, ImTextureID atlas, ImVec2 white_uv) {
  const ImVec2 scale = data.FramebufferScale, origin = data.DisplayPos;
  if (!(scale.x > 0 && scale.y > 0) || (whole(scale.x) && whole(scale.y))) return;
  const auto snapped = [](float v, float o, float s) { return (std::round((v - o) * s) / s + o) - v; };
  for (int n = 0; n < data.CmdListsCount; ++n) {
    ImDrawList* list = data.CmdLists[n];
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback || cmd.GetTexID() != atlas) continue;
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
      // A glyph is two triangles (a, a+1, a+2) and (a, a+2, a+3); everything
      // else is drawn in whole triangles.
      for (unsigned i = 0; i + 6 <= cmd.ElemCount;) {
        const unsigned a = idx[i];
        ImDrawVert* q = vtx + a;
        if (idx[i + 1] == a + 1 && idx[i + 2] == a + 2 && idx[i + 3] == a && idx[i + 4] == a + 2 &&
            idx[i + 5] == a + 3 && is_glyph(q, white_uv)) {
          const float dx = snapped(q[0].pos.x, origin.x, scale.x), dy = snapped(q[0].pos.y, origin.y, scale.y);
          for (int k = 0; k < 4; ++k) q[k].pos.x += dx, q[k].pos.y += dy;
          i += 6;
        } else {
          i += 3;
        }
      }
    }
  }
}

}  // namespace varnel::platform::gui
