#pragma once
// The central panel is a column whose items are centred horizontally.

#include <algorithm>

#include <imgui.h>

namespace varnel::app {

// Moves the cursor so that the next item, `width` wide, is centred in the
// space left on its line.
inline void centre_next_item(float width) {
  const float avail = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (avail - width) * 0.5f));
}

}  // namespace varnel::app
