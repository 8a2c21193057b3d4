#include "platform/gui/draw/pixel_rect.h"

#include <algorithm>
#include <cmath>

namespace varnel::platform::gui {

namespace {

float held(float v) { return std::clamp(v, -1e9f, 1e9f); }  // well inside int's range

}  // namespace

PixelRect pixels_within(float x0, float y0, float x1, float y1) {
  if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) return {};
  return {first_column_from(held(x0)), first_row_below(held(y0)), first_column_from(held(x1)),
          first_row_below(held(y1))};
}

PixelRect pixels_within(const ImVec4& rect, ImVec2 origin, ImVec2 scale) {
  return pixels_within((rect.x - origin.x) * scale.x, (rect.y - origin.y) * scale.y, (rect.z - origin.x) * scale.x,
                       (rect.w - origin.y) * scale.y);
}

PixelRect pixels_lit_within(float x0, float y0, float x1, float y1) {
  return pixels_within(x0 - kLitSparePx, y0 - kLitSparePx, x1 + kLitSparePx, y1 + kLitSparePx);
}

}  // namespace varnel::platform::gui
