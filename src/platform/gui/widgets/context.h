#pragma once
// The toolkit's data of every ImGui context that the window loop (or the
// headless harness) makes, and what widgets ask of the current one.

#include <imgui.h>

#include <string_view>

#include "platform/gui/draw/draw_context.h"
#include "platform/gui/widgets/fonts.h"
#include "platform/gui/widgets/theme.h"

namespace varnel::platform::gui {

struct ContextData : DrawContext {
  FontCache* fonts = nullptr;
  Loaders* loaders = nullptr;
  bool close_requested = false;   // the window of this context was asked to close
  float pixels_per_point = 1.0f;  // of the window's frame being drawn
};
// The current ImGui context's data (null in a context we did not make).
ContextData* context_data();
// The proportional font at `size_points` in the current context, rasterised
// at its pixels per point.
ImFont* font(float size_points);
// The same, for drawing `text`: large sizes hold only the characters drawn.
ImFont* font(float size_points, std::string_view text);

// ImGui draws its anti-aliased edges a point wide, and sets that anew for
// every window it begins: two pixels of blur at a display scale of 2. Called
// right after a window or popup begins, its edges are one pixel wide.
void pixel_fringe();

// Whether the window being drawn was asked to close in this pass (its close
// button or the system's close command).
bool close_requested();

}  // namespace varnel::platform::gui
