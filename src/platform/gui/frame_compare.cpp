#include "platform/gui/frame_compare.h"

#include <cmath>
#include <cstring>

namespace varnel::platform::gui {

namespace {

uint32_t bits(float v) {
  uint32_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

uint32_t bits(const void* p) {
  const auto v = reinterpret_cast<uintptr_t>(p);
  return static_cast<uint32_t>(v ^ (static_cast<uint64_t>(v) >> 32));
}

// A position in 1/16 physical pixel. Moves smaller than that (a steady tone
// moves the meter's marker by a thousandth of a pixel between passes) change
// an anti-aliased edge by a fraction of one colour level.
uint32_t sixteenths(float points, float scale) {
  return static_cast<uint32_t>(static_cast<int32_t>(std::lround(points * scale * 16.0f)));
}

}  // namespace

void PresentedFrame::encode(const ImDrawData& data, std::vector<uint32_t>& out) const {
  out.clear();
  const float sx = data.FramebufferScale.x, sy = data.FramebufferScale.y;
  out.insert(out.end(), {bits(data.DisplayPos.x), bits(data.DisplayPos.y), bits(data.DisplaySize.x),
                         bits(data.DisplaySize.y), bits(sx), bits(sy),
                         static_cast<uint32_t>(data.CmdListsCount)});
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    out.push_back(static_cast<uint32_t>(list->CmdBuffer.Size));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      out.insert(out.end(), {bits(cmd.ClipRect.x), bits(cmd.ClipRect.y), bits(cmd.ClipRect.z),
                             bits(cmd.ClipRect.w), bits(cmd.TextureId), cmd.VtxOffset, cmd.IdxOffset,
                             cmd.ElemCount, bits(reinterpret_cast<const void*>(cmd.UserCallback)),
                             bits(cmd.UserCallbackData)});
    }
    out.push_back(static_cast<uint32_t>(list->VtxBuffer.Size));
    for (const ImDrawVert& v : list->VtxBuffer) {
      out.insert(out.end(), {sixteenths(v.pos.x - data.DisplayPos.x, sx),
                             sixteenths(v.pos.y - data.DisplayPos.y, sy), bits(v.uv.x), bits(v.uv.y), v.col});
    }
    out.push_back(static_cast<uint32_t>(list->IdxBuffer.Size));
    for (int i = 0; i < list->IdxBuffer.Size; i += 2) {
      const uint32_t a = list->IdxBuffer[i];
      const uint32_t b = i + 1 < list->IdxBuffer.Size ? list->IdxBuffer[i + 1] : 0;
      out.push_back(sizeof(ImDrawIdx) == 2 ? (a | (b << 16)) : a);
      if (sizeof(ImDrawIdx) != 2) out.push_back(b);
    }
  }
}

bool PresentedFrame::needs_present(const ImDrawData& data) {
  encode(data, next_);
  if (valid_ && next_ == last_) return false;
  last_.swap(next_);
  valid_ = true;
  return true;
}

}  // namespace varnel::platform::gui
