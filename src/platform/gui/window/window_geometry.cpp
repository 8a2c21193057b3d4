/*
 * Writes and parses the stored window geometry as four whitespace-separated integers, rejecting
 * text that does not parse or has a non-positive size, and raising the size to the minimum.
 */
#include "platform/gui/window/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace varnel::platform::gui {

std::string format_window_geometry(const WindowGeometry& g) {
  return std::to_string(g.x) + " " + std::to_string(g.y) + " " + std::to_string(g.width) + " " +
         std::to_string(g.height);
}

std::optional<WindowGeometry> restored_window_geometry(const std::string& text,
                                                       const std::optional<ImVec2>& min_size) {
  std::istringstream in(text);
  WindowGeometry g;
  if (!(in >> g.x >> g.y >> g.width >> g.height) || g.width <= 0 || g.height <= 0) return std::nullopt;
  if (min_size) {
    // Rounded up, so a minimum of 300.5 points opens at 301.
    g.width = std::max(g.width, static_cast<int>(std::ceil(min_size->x)));
    g.height = std::max(g.height, static_cast<int>(std::ceil(min_size->y)));
  }
  return g;
}

}  // namespace varnel::platform::gui
