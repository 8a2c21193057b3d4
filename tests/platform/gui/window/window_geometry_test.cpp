/*
 * Checks that restoring a saved window geometry from text keeps the position, raises the width and
 * height to an optional minimum, and rejects text that is not four numbers with a usable size. It
 * also checks that formatting a geometry and restoring it gives the same geometry back.
 */
#include "platform/gui/window/window_geometry.h"

#include <gtest/gtest.h>

namespace gui = varnel::platform::gui;

namespace {

TEST(WindowGeometry, RestoreRaisesASizeBelowTheMinimumAndKeepsThePosition) {
  const std::optional<ImVec2> min = ImVec2(800, 400);
  struct Case {
    const char* text;
    std::optional<ImVec2> min;
    std::optional<gui::WindowGeometry> want;
  };
  // Each dimension is raised on its own: -5 7 300 900 against 800x400 lifts only the width to 800
  // and keeps the height at 900. With no minimum, 640x300 stays as it is.
  const Case cases[] = {
      {"10 20 1024 768", min, gui::WindowGeometry{10, 20, 1024, 768}},
      {"10 20 800 400", min, gui::WindowGeometry{10, 20, 800, 400}},
      {"10 20 640 300", min, gui::WindowGeometry{10, 20, 800, 400}},
      {"-5 7 300 900", min, gui::WindowGeometry{-5, 7, 800, 900}},
      {"0 0 1200 120", min, gui::WindowGeometry{0, 0, 1200, 400}},
      {"0 0 640 300", std::nullopt, gui::WindowGeometry{0, 0, 640, 300}},
      // Not a size at all: nothing is restored, the default size applies.
      {"0 0 0 300", min, std::nullopt},
      {"0 0 640", min, std::nullopt},
      {"wide", min, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(gui::restored_window_geometry(c.text, c.min), c.want) << c.text;
  const gui::WindowGeometry g{3, -4, 900, 500};
  // format_window_geometry must produce text that restored_window_geometry accepts. Here 900x500
  // is above the minimum, so the round trip must be exact.
  EXPECT_EQ(gui::restored_window_geometry(gui::format_window_geometry(g), min), g);
}

}  // namespace
