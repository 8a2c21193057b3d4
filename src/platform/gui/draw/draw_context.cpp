/*
 * Checks for a current ImGui context first, because GetIO needs one, then returns that context's
 * UserData.
 */
#include "platform/gui/draw/draw_context.h"

#include <imgui.h>

namespace varnel::platform::gui {

DrawContext* draw_context() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  return ctx ? static_cast<DrawContext*>(ImGui::GetIO().UserData) : nullptr;
}

}  // namespace varnel::platform::gui
