/*
 * Compares the current ImGui context's hovered, active and focused state and popup count with a
 * snapshot of the previous frame; wants_frame turns that into at most kMaxExtraFrames extra frames
 * in a row.
 */
#include "platform/gui/window/settle.h"

#include <imgui_internal.h>

namespace varnel::platform::gui {

bool SettleWatch::settled() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  bool quiet = g.HoveredId == hovered_ && g.ActiveId == active_ && g.HoveredWindow == hovered_window_ &&
               g.NavWindow == nav_window_ && g.OpenPopupStack.Size == popups_;
  for (const ImGuiWindow* w : g.Windows) {
    if (!w->Active) continue;
    // A window shown for the first time is measured in a hidden frame first.
    if (w->Appearing || w->HiddenFramesCanSkipItems > 0 || w->HiddenFramesCannotSkipItems > 0) quiet = false;
  }
  // Stored whether or not the frame was quiet, so the next call compares with this frame.
  hovered_ = g.HoveredId;
  active_ = g.ActiveId;
  hovered_window_ = g.HoveredWindow;
  nav_window_ = g.NavWindow;
  popups_ = g.OpenPopupStack.Size;
  return quiet;
}

bool SettleWatch::wants_frame() {
  if (settled()) {
    extra_ = 0;
    return false;
  }
  if (extra_ >= kMaxExtraFrames) return false;
  ++extra_;
  return true;
}

}  // namespace varnel::platform::gui
