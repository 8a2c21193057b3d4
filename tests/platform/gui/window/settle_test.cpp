/*
 * Tests that after a click on a combo box the frame loop keeps stepping, without further input,
 * until the popup is both open and actually drawn. shown checks a window's draw list against the
 * frame's draw data, and the test then checks that one more frame changes nothing.
 */
#include "platform/gui/window/settle.h"

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "platform/gui/testing/headless.h"

namespace gui = varnel::platform::gui;

namespace {

// Whether the window's draw list is part of the frame's draw data: it shows.
bool shown(ImGuiWindow* window) {
  if (!window) return false;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; i < data->CmdListsCount; ++i)
    if (data->CmdLists[i] == window->DrawList) return window->Active;
  return false;
}

TEST(SettleWatch, AClickOnAComboShowsItsPopupWithoutFurtherInput) {
  gui::HeadlessGui g;
  ImVec2 combo_centre;
  ImGuiID popup_id = 0;
  int current = 0;
  auto body = [&](gui::FrameRequests&) {
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::Begin("row", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
    ImGui::SetNextItemWidth(120);
    const char* items[] = {"Left", "Right", "Both"};
    ImGui::Combo("##channels", &current, items, 3);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    combo_centre = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
    // Derives the popup id the way the combo does, hashing "##ComboPopup" with the combo's item id
    // as seed.
    popup_id = ImHashStr("##ComboPopup", 0, ImGui::GetItemID());
    ImGui::End();
  };
  g.frames_until_settled(body);
  g.mouse_move(combo_centre);
  g.frames_until_settled(body);
  g.mouse_button(true);
  g.frames_until_settled(body);
  g.mouse_button(false);
  const int frames = g.frames_until_settled(body);
  // After the release, settling must finish within the watch's limit on extra frames.
  EXPECT_LE(frames, gui::SettleWatch::kMaxExtraFrames);

  ASSERT_TRUE(ImGui::IsPopupOpen(popup_id, ImGuiPopupFlags_None));
  ImGuiWindow* popup = nullptr;
  // The last active popup window found is taken as the combo's.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active) popup = w;
  EXPECT_TRUE(shown(popup)) << "the popup is drawn, not just opened";
  // Settled: a frame with no input changes nothing more.
  EXPECT_EQ(g.frames_until_settled(body), 1);
}

}  // namespace
