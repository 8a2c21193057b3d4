#pragma once
// What drawing keeps per ImGui context: the stroke images its windows'
// frames draw with. The toolkit's own per-context data (widgets/context.h)
// extends it; ImGuiIO::UserData points at this part of it.

#include <vector>

#include "platform/gui/draw/stroke_image.h"

namespace varnel::platform::gui {

struct DrawContext {
  // Additive strokes rasterised into images here (stroke_image.h): the
  // window's driver rasterises in software (gl_driver.h).
  bool cpu_stroke_images = true;
  std::vector<StrokeImageSlot> stroke_images;  // draw_additive_strokes_as_cached_image', by owner
};

// The current ImGui context's (null in a context we did not make).
DrawContext* draw_context();

}  // namespace varnel::platform::gui
