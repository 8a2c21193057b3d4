// One frame of the main window in a headless GUI context: the panels, the
// gradient under the central panel, and the About window's request and close.
#include "app/frame_layout.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/testing/headless.h"

namespace varnel::app {
namespace {

using platform::gui::FrameRequests;
using platform::gui::HeadlessGui;

class FrameLayout : public ::testing::Test {
 protected:
  // A frame with one button in the top panel (which may set the flag when
  // clicked) and a label in the central panel; notes the order of the two.
  FrameRequests& run_frame() {
    return gui.step([&](FrameRequests& frame) {
      frame_layout(
          frame, AboutWindow{show_about, std::make_shared<std::atomic<bool>>(false), {}},
          [&] {
            order += "top ";
            if (ImGui::Button("info")) show_about->store(true);
          },
          [&] {
            order += "central ";
            ImGui::TextUnformatted("display");
          });
    });
  }

  // The gradient: the background layer's vertices of this frame.
  std::vector<ImDrawVert> gradient() const {
    const ImDrawList* background = ImGui::GetBackgroundDrawList();
    return {background->VtxBuffer.begin(), background->VtxBuffer.end()};
  }

  HeadlessGui gui{ImVec2(800, 600)};
  std::shared_ptr<std::atomic<bool>> show_about = std::make_shared<std::atomic<bool>>(false);
  std::string order;
};

TEST_F(FrameLayout, AboutWindowIsRequestedWhileTheFlagIsSet) {
  EXPECT_TRUE(run_frame().requests().empty());

  show_about->store(true);
  for (int i = 0; i < 3; ++i) {
    const auto& requests = run_frame().requests();
    ASSERT_EQ(requests.size(), 1u);  // one window, kept under one id
    EXPECT_EQ(requests[0].id, kAboutViewportId);
    EXPECT_EQ(requests[0].title, "About");
    EXPECT_EQ(requests[0].inner_size.x, 400.0f);
    EXPECT_EQ(requests[0].inner_size.y, 400.0f);
  }

  // The About window's own pass: a close request stores false...
  auto callback = run_frame().requests().at(0).callback;
  gui.step([&](FrameRequests&) { callback(); });
  EXPECT_TRUE(show_about->load()) << "no close asked: stays open";
  gui.data().close_requested = true;
  gui.step([&](FrameRequests&) { callback(); });
  gui.data().close_requested = false;
  EXPECT_FALSE(show_about->load());
  // ...and the next frame of the main window no longer requests it.
  EXPECT_TRUE(run_frame().requests().empty());
}

TEST_F(FrameLayout, ButtonInTheTopPanelRequestsAboutInTheSameFrame) {
  for (int i = 0; i < 3; ++i) run_frame();  // the panel settles on its row's height
  bool requested_in_click_frame = false;
  gui.mouse_move(ImVec2(20, 12));
  run_frame();
  gui.mouse_button(true);
  run_frame();
  gui.mouse_button(false);
  FrameRequests& released = run_frame();
  requested_in_click_frame = !released.requests().empty();
  EXPECT_TRUE(show_about->load());
  EXPECT_TRUE(requested_in_click_frame);
}

TEST_F(FrameLayout, GradientFillsWhatTheTopPanelLeaves) {
  for (int i = 0; i < 3; ++i) run_frame();
  order.clear();
  run_frame();
  EXPECT_EQ(order, "top central ");

  auto v = gradient();
  ASSERT_EQ(v.size(), 4u);
  const ImDrawList* background = ImGui::GetBackgroundDrawList();
  ASSERT_EQ(background->IdxBuffer.Size, 6);
  const std::vector<ImDrawIdx> indices(background->IdxBuffer.begin(), background->IdxBuffer.end());
  EXPECT_EQ(indices, (std::vector<ImDrawIdx>{0, 1, 2, 2, 1, 3}));
  // The top panel: the theme's widget height (20) plus its 2 + 2 margins.
  const float top = 24.0f;
  EXPECT_EQ(v[0].pos.x, 0.0f);
  EXPECT_EQ(v[0].pos.y, top);
  EXPECT_EQ(v[1].pos.x, 800.0f);
  EXPECT_EQ(v[1].pos.y, top);
  EXPECT_EQ(v[2].pos.x, 0.0f);
  EXPECT_EQ(v[2].pos.y, 600.0f);
  EXPECT_EQ(v[3].pos.x, 800.0f);
  EXPECT_EQ(v[3].pos.y, 600.0f);
  EXPECT_EQ(v[0].col, IM_COL32(5, 5, 5, 255));
  EXPECT_EQ(v[1].col, IM_COL32(5, 5, 5, 255));
  EXPECT_EQ(v[2].col, IM_COL32(50, 50, 60, 255));
  EXPECT_EQ(v[3].col, IM_COL32(50, 50, 60, 255));
  for (const auto& vertex : v) {
    EXPECT_EQ(vertex.uv.x, ImGui::GetFontTexUvWhitePixel().x);
    EXPECT_EQ(vertex.uv.y, ImGui::GetFontTexUvWhitePixel().y);
  }

  // A resized window: the corners follow in the next frame.
  gui.surface().resize(ImVec2(900, 500));
  run_frame();
  v = gradient();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].pos.y, top);
  EXPECT_EQ(v[3].pos.x, 900.0f);
  EXPECT_EQ(v[3].pos.y, 500.0f);
}

}  // namespace
}  // namespace varnel::app
