/*
 * Drives the settings-row widgets through a headless ImGui harness and checks the state each one
 * changes: the input selection, the view choice, the channel mask and the about flag. Each test
 * wraps its widget calls in a body lambda that the harness runs once per frame. While no popup is
 * open, the body records the widget's rectangle in an ItemRect, and later clicks aim at that
 * rectangle's centre or at a line of the open list. The colour check reads the open popup's
 * vertices directly, so it needs no renderer.
 */
#include "app/settings_row_widgets.h"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "imgui_harness.h"

namespace varnel::app {
namespace {

using audio::enumerator::DeviceSource;
using audio::enumerator::InputDevice;

// Midpoint of a box; for example (0,0) and (100,20) give (50,10).
ImVec2 centre(ImVec2 min, ImVec2 max) { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }

// Box of one widget; take must run right after that widget is drawn, because ImGui's item rect
// always refers to the last item submitted.
struct ItemRect {
  ImVec2 min, max;
  ImVec2 centre() const { return app::centre(min, max); }
  void take() {
    min = ImGui::GetItemRectMin();
    max = ImGui::GetItemRectMax();
  }
};

// Whether some vertex of the open popup has colour `colour`: its text, its
// fills.
bool popup_draws(ImU32 colour) {
  // Reads ImGui's internal context: the topmost open popup is the back of OpenPopupStack.
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // False both when nothing is open and when the popup has not yet made its window.
  if (g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window) return false;
  // Scans every vertex, so a match may come from a glyph or a filled rectangle; the colour must
  // match exactly, alpha included.
  for (const ImDrawVert& v : g.OpenPopupStack.back().Window->DrawList->VtxBuffer)
    if (v.col == colour) return true;
  return false;
}

// The fourth field of each device is its channel count, so "Dead" has none.
TEST(InputCombo, PicksOnlyEntriesWithChannelsAndNotTheSelectedOne) {
  test::HeadlessImGui ui;
  const std::vector<InputDevice> devices{
      {DeviceSource{0, true}, "Default", 0, 2},
      {DeviceSource{1, false}, "Dead", 1, 0},
      {DeviceSource{2, false}, "USB", 2, 4},
  };
  std::optional<std::size_t> selected = 0;
  ItemRect combo;
  const auto body = [&] {
    input_combo("##input", "Default", devices, selected);
    // Only taken while closed; with the list open, the last item would be a line of the list, not
    // the combo.
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) combo.take();
  };
  // The first frame lays out the combo, the click opens it, and one more frame lets the list
  // appear.
  ui.step(body);
  ui.click(combo.centre(), body);
  ui.step(body);
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

  // Entries that cannot be picked in the label grey, the others in the
  // widget grey; the selected one in the selection fill.
  EXPECT_TRUE(popup_draws(IM_COL32(140, 140, 140, 255)));
  EXPECT_TRUE(popup_draws(IM_COL32(180, 180, 180, 255)));
  EXPECT_TRUE(popup_draws(IM_COL32(0, 92, 128, 255)));
  // An entry with zero channels is drawn as plain text, so this click picks nothing.
  ui.click(test::HeadlessImGui::popup_line_centre(1), body);  // "Dead": plain text
  EXPECT_EQ(selected, 0u);
  ui.click(test::HeadlessImGui::popup_line_centre(0), body);  // already selected
  EXPECT_EQ(selected, 0u);
  // Reopens only if a click closed the list; clicking the combo while it is open would toggle it
  // shut.
  if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) ui.click(combo.centre(), body);
  ui.step(body);  // a list placed anew settles in its second frame
  ui.click(test::HeadlessImGui::popup_line_centre(2), body);
  EXPECT_EQ(selected, 2u);
}

TEST(InputCombo, ElidesALongNameWithTheWholeOfItOnHoverAndInTheList) {
  test::HeadlessImGui ui;
  // Sixty characters.
  const std::string name(60, 'n');  // wider than the combo box, narrower than the window
  const std::vector<InputDevice> devices{{DeviceSource{0, false}, name, 0, 2}};
  std::optional<std::size_t> selected = 0;
  ItemRect combo;
  const auto body = [&] {
    input_combo("##input", name, devices, selected);
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) combo.take();
  };
  const std::string shown = ui.frame_text(body);
  EXPECT_LE(combo.max.x - combo.min.x, INPUT_COMBO_MAX_WIDTH);
  EXPECT_LT(shown.size(), name.size());
  // The shown text is shorter than the name, keeps part of it and ends with the marker bytes.
  EXPECT_NE(shown.find("n\xE2\x80\xA6"), std::string::npos) << shown;

  // ImGui's name for the window of the first tooltip.
  const auto tooltip = [] { return ImGui::FindWindowByName("##Tooltip_00"); };
  ui.move_to(combo.centre());
  // Two frames after the move, so the hover can take effect and the tooltip be drawn.
  ui.step(body);
  ui.step(body);
  ASSERT_TRUE(tooltip() && tooltip()->Active);
  ui.click(combo.centre(), body);
  ui.step(body);
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  const ImGuiWindow* list = ImGui::GetCurrentContext()->OpenPopupStack.back().Window;
  // The open list sizes itself to the whole name, not to the combo box.
  EXPECT_GT(list->Size.x, ImGui::CalcTextSize(name.c_str()).x);
}

TEST(RowPopups, EscapeClosesTheListAndTheMenu) {
  test::HeadlessImGui ui;
  constexpr std::array<std::string_view, 2> texts{"XY Scope", "None"};
  std::size_t choice = 1;
  std::uint64_t mask = 1;
  ItemRect view, channels;
  const auto body = [&] {
    // Read before the widgets draw, so both rectangles come only from frames in which nothing was
    // open.
    const bool was_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    view_combo("##view", texts, choice);
    if (!was_open) view.take();
    channels_menu(true, 2, mask);
    if (!was_open) channels.take();
  };
  ui.step(body);
  // Each opener gets the same open-then-Escape sequence in turn.
  for (const ItemRect* opener : {&view, &channels}) {
    ui.click(opener->centre(), body);
    ui.step(body);
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
    // Press and release each get their own frame, because ImGui reads key state once per frame.
    ui.key(ImGuiKey_Escape, true);
    ui.step(body);
    ui.key(ImGuiKey_Escape, false);
    ui.step(body);
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  }
  // Escape leaves both values as they were.
  EXPECT_EQ(choice, 1u);
  EXPECT_EQ(mask, 1u);
}

TEST(ChannelsMenu, TogglesFlipBitsAndTheMenuStaysOpen) {
  test::HeadlessImGui ui;
  std::uint64_t mask = 3;
  bool enabled = true;
  ItemRect button;
  const auto body = [&] { channels_menu(enabled, 2, mask); };
  const auto measure = [&] {
    ImGui::Button("Channels");  // the same size as the menu button at the same place
    button.take();
  };
  // A separate frame before the menu is drawn, so the body itself records nothing.
  ui.step(measure);
  ui.step(body);
  ui.click(button.centre(), body);
  ui.step(body);
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

  ui.click(test::HeadlessImGui::popup_line_centre(1), body);  // toggle "2"
  EXPECT_EQ(mask, 1u);
  EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  ui.click(test::HeadlessImGui::popup_line_centre(0), body);  // toggle "1"
  EXPECT_EQ(mask, 0u);
  ui.click(test::HeadlessImGui::popup_line_centre(1), body);
  EXPECT_EQ(mask, 2u);

  // Disabled, the button opens nothing.
  ui.click(ImVec2(790, 590), body);  // a click elsewhere closes the menu
  ASSERT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  enabled = false;
  // With enabled false, the same click leaves the menu closed and the mask at 2.
  ui.click(button.centre(), body);
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  EXPECT_EQ(mask, 2u);
}

TEST(ViewCombo, ChoosingAnotherEntrySetsTheChoice) {
  test::HeadlessImGui ui;
  constexpr std::array<std::string_view, 4> texts{"XY Scope", "Scope", "Analysis", "None"};
  std::size_t choice = 3;
  ItemRect combo;
  const auto body = [&] {
    view_combo("##view", texts, choice);
    if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) combo.take();
  };
  ui.step(body);
  ui.click(combo.centre(), body);
  ui.step(body);
  // Picking the entry that is already chosen leaves the choice as it was.
  ui.click(test::HeadlessImGui::popup_line_centre(3), body);  // "None" again
  EXPECT_EQ(choice, 3u);
  if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) ui.click(combo.centre(), body);
  ui.step(body);  // a list placed anew settles in its second frame
  ui.click(test::HeadlessImGui::popup_line_centre(1), body);
  EXPECT_EQ(choice, 1u);
}

TEST(StatusIcons, InfoButtonAtTheRightEndWarningToItsLeft) {
  test::HeadlessImGui ui;
  std::atomic<bool> show_about{false};
  const std::string message = "No such device";
  const std::string* error = nullptr;
  ItemRect info, sign;
  const auto body = [&] {
    ImGui::TextUnformatted("row");
    status_icons(show_about, error);
    info.take();
  };
  ui.step(body);
  // The harness window is 800 wide; the button ends at its inner right edge, inside the padding.
  const float right = 800.0f - ImGui::GetStyle().WindowPadding.x;
  EXPECT_FLOAT_EQ(info.max.x, right);
  ui.click(info.centre(), body);
  EXPECT_TRUE(show_about.load());

  // A non-null error is what makes status_icons draw the warning sign.
  error = &message;
  const auto with_sign = [&] {
    ImGui::TextUnformatted("row");
    status_icons(show_about, error);
    info.take();
  };
  ui.step(with_sign);
  // Adding the sign does not move the button; the sign takes the space to its left.
  EXPECT_FLOAT_EQ(info.max.x, right);
  // The sign stands just left of the button and tells the error on hover.
  const auto tooltip_shown = [] {
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    return tooltip != nullptr && tooltip->Active;
  };
  EXPECT_FALSE(tooltip_shown());
  // Two points past the item spacing, left of the button, which lands inside the sign.
  ui.move_to(ImVec2(info.min.x - ImGui::GetStyle().ItemSpacing.x - 2.0f, info.centre().y));
  ui.step(with_sign);
  ui.step(with_sign);
  EXPECT_TRUE(tooltip_shown());
  // With the error cleared, the sign and its tooltip are gone by the next frame.
  error = nullptr;
  ui.step(with_sign);
  EXPECT_FALSE(tooltip_shown());
}

// Four spacings of two points each: 4 × 2 = 8.
TEST(GroupGap, FourMenuSpacingsOfTwoPoints) { EXPECT_EQ(group_gap_width(), 8.0f); }

}  // namespace
}  // namespace varnel::app
