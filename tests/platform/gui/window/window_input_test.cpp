#include "platform/gui/window/window_input.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace varnel::platform::gui {
namespace {

constexpr bool kNone[ImGuiMouseButton_COUNT] = {};
constexpr bool kLeft[ImGuiMouseButton_COUNT] = {true};

TEST(WindowInput, PointerIsKnownInsideOrWhileDragging) {
  struct Case {
    bool inside;
    bool held;
    bool known;
  } cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "inside " << c.inside << " held " << c.held);
    WindowInput in;
    in.cursor = ImVec2(12, 34);
    in.cursor_inside = c.inside;
    ImGuiIO io;
    in.new_frame(io, 1.0, c.held ? kLeft : kNone);
    if (c.known) {
      EXPECT_EQ(io.MousePos.x, 12);
      EXPECT_EQ(io.MousePos.y, 34);
    } else {
      EXPECT_EQ(io.MousePos.x, -FLT_MAX);
    }
  }
}

TEST(WindowInput, ClickShorterThanAFrameIsHeldForOneFrame) {
  WindowInput in;
  in.size = ImVec2(400, 300);
  in.framebuffer = ImVec2(800, 600);
  in.cursor_inside = true;
  in.pressed(0);  // and released before the frame
  ImGuiIO io;
  in.new_frame(io, 5.0, kNone);
  EXPECT_TRUE(io.MouseDown[0]);
  EXPECT_FALSE(io.MouseDown[1]);
  EXPECT_EQ(io.DisplaySize.x, 400);
  EXPECT_EQ(io.DisplayFramebufferScale.y, 2);
  EXPECT_GT(io.DeltaTime, 0);  // the first frame has no previous one
  in.new_frame(io, 5.25, kNone);
  EXPECT_FALSE(io.MouseDown[0]);
  EXPECT_FLOAT_EQ(io.DeltaTime, 0.25f);
}

// Where a screen coordinate is a pixel (X11) the desktop's scale makes the
// points: the display and the pointer in points, the framebuffer scale the
// pixels per point.
TEST(WindowInput, ContentScaleTurnsPixelsIntoPoints) {
  WindowInput in;
  in.size = ImVec2(1200, 600);
  in.framebuffer = ImVec2(1200, 600);
  in.content_scale = 1.5f;
  in.cursor = ImVec2(300, 150);
  in.cursor_inside = true;
  ImGuiIO io;
  in.new_frame(io, 1.0, kNone);
  EXPECT_EQ(io.DisplaySize.x, 800);
  EXPECT_EQ(io.DisplaySize.y, 400);
  EXPECT_EQ(io.DisplayFramebufferScale.x, 1.5f);
  EXPECT_EQ(io.MousePos.x, 200);
  EXPECT_EQ(io.MousePos.y, 100);
  EXPECT_EQ(in.coordinates_per_point(), 1.5f);
}

}  // namespace
}  // namespace varnel::platform::gui
