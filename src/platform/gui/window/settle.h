#pragma once
// Whether an ImGui context has settled: ImGui resolves hovering, activation
// and popups one frame after the input that causes them (a click opens a
// combo's popup in one frame, the popup is sized in the next and only shown
// in the one after). The loop runs frames after input until a frame changes
// none of that, so a click needs no further input to show its result.

#include <imgui.h>

#include <cstdint>

namespace varnel::platform::gui {

class SettleWatch {
 public:
  // Frames after which the loop stops asking even when ImGui keeps changing
  // something, so it never spins.
  static constexpr int kMaxExtraFrames = 8;

  // After ImGui::Render in the current context: true when the frame left
  // nothing for a next frame to resolve (no popup opened or closed, no window
  // appearing or still hidden for sizing, the active, hovered and focused
  // items and windows as in the frame before).
  bool settled();
  // True when the loop should run one more frame for this context: it has
  // not settled, and the frames asked for in a row stay under the bound.
  bool wants_frame();
  // New input: the bound starts again.
  void input() { extra_ = 0; }

 private:
  uint32_t hovered_ = 0, active_ = 0;
  const void* hovered_window_ = nullptr;
  const void* nav_window_ = nullptr;
  int popups_ = 0;
  int extra_ = 0;
};

}  // namespace varnel::platform::gui
