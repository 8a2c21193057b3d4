/*
 * Gives widgets the toolkit's ContextData of the current ImGui context; when there is none, they
 * fall back to ImGui's font, a fringe at scale 1 and no close request.
 */
#include "platform/gui/widgets/context.h"

namespace varnel::platform::gui {

ContextData* context_data() { return static_cast<ContextData*>(draw_context()); }

ImFont* font(float size_points) {
  ContextData* d = context_data();
  if (!d || !d->fonts) return ImGui::GetFont();
  return d->fonts->get(size_points, d->pixels_per_point);
}

ImFont* font(float size_points, std::string_view text) {
  ContextData* d = context_data();
  if (!d || !d->fonts) return ImGui::GetFont();
  return d->fonts->get(size_points, text, d->pixels_per_point);
}

void pixel_fringe() {
  const ContextData* d = context_data();
  // At 2 pixels per point the scale is 0.5, so the fringe is one pixel wide.
  ImGui::GetWindowDrawList()->_FringeScale = 1.0f / (d ? d->pixels_per_point : 1.0f);
}

bool close_requested() {
  ContextData* d = context_data();
  return d && d->close_requested;
}

}  // namespace varnel::platform::gui
