/*
 * Converts an ImGui rectangle to framebuffer pixels by subtracting the origin, scaling, then
 * applying the pixel-centre rule.
 */
#include "platform/gui/draw/pixel_rect.h"

namespace varnel::platform::gui {

PixelRect pixels_within(const ImVec4& rect, ImVec2 origin, ImVec2 scale) {
  return pixels_within((rect.x - origin.x) * scale.x, (rect.y - origin.y) * scale.y, (rect.z - origin.x) * scale.x,
                       (rect.w - origin.y) * scale.y);
}

}  // namespace varnel::platform::gui
