#pragma once
// The main window's position and size as the store keeps them ("x y width
// height": the position in screen coordinates, the size in points, so it
// means the same on a display of another scale), and what of it a start
// restores.

#include <optional>
#include <string>

#include <imgui.h>

namespace varnel::platform::gui {

struct WindowGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowGeometry&) const = default;
};

std::string format_window_geometry(const WindowGeometry& g);

// The saved geometry to restore, or none when the text is not one. A size
// below `min_size` (a store written before the limit, or by hand) is raised
// to it: the window must never open smaller than its layout allows.
std::optional<WindowGeometry> restored_window_geometry(const std::string& text,
                                                       const std::optional<ImVec2>& min_size);

}  // namespace varnel::platform::gui
