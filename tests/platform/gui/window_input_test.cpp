/*
 * Checks how WindowInput fills an ImGuiIO frame. The pointer position is passed on only while the
 * cursor is inside or a button is held; otherwise it is -FLT_MAX. A press released before
 * new_frame still shows as down for exactly one frame. The display size, framebuffer scale and
 * delta time come from the stored sizes and from the times given to successive new_frame calls.
 */
#include "platform/gui/window_input.h"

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
    // The third argument gives the buttons held now; kLeft sets only the first entry, the left
    // button.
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
  // An 800x600 framebuffer over a 400x300 window gives 800 / 400 = 2.
  EXPECT_EQ(io.DisplayFramebufferScale.y, 2);
  EXPECT_GT(io.DeltaTime, 0);  // the first frame has no previous one
  in.new_frame(io, 5.25, kNone);
  EXPECT_FALSE(io.MouseDown[0]);
  // The delta is the gap between the two calls: 5.25 - 5.0 = 0.25 s.
  EXPECT_FLOAT_EQ(io.DeltaTime, 0.25f);
}

}  // namespace
}  // namespace varnel::platform::gui
