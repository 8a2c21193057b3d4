// The About window in a headless context: a close request keeps the pass's
// contents whole and the window shows the same again; the licence section's
// header looks like a widget in each state; its open state goes through the
// store and back into a new context.
#include "app/about_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "app/imgui_harness.h"
#include "platform/gui/testing/headless.h"
#include "platform/store/store.h"
#include "platform/gui/widgets/theme.h"

namespace varnel::app {
namespace {

using platform::gui::FrameRequests;
using platform::gui::HeadlessGui;
namespace gui = platform::gui;

constexpr std::string_view kLicenses = "Third Party Licenses\n\nMIT - MIT License\n\nalpha 1.0  https://a.example/ \n";

// One pass of the window; the vertices it drew (position, colour), in order.
std::vector<std::tuple<float, float, ImU32>> pass(HeadlessGui& gui, std::atomic<bool>& show, std::atomic<bool>& open) {
  std::vector<std::tuple<float, float, ImU32>> drawn;
  gui.step([&](FrameRequests&) { about_viewport_ui(show, open, kLicenses); });
  const ImDrawData* data = gui.draw_data();
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) drawn.emplace_back(v.pos.x, v.pos.y, v.col);
  return drawn;
}

// A point on the licence header, found by moving the pointer down the middle
// of the window until the header is hovered; y < 0 when there is none.
ImVec2 point_on_header(test::HeadlessImGui& gui, const std::function<void()>& body) {
  gui.step(body);
  const ImGuiID header = test::HeadlessImGui::id_of(kLicensesHeader);
  for (float y = 0; y < 300; y += 4) {
    gui.move_to(ImVec2(400, y));
    gui.step(body);
    gui.step(body);
    if (ImGui::GetCurrentContext()->HoveredId == header) return ImVec2(400, y);
  }
  return ImVec2(400, -1);
}

// The box of the last frame's vertices of one colour between two heights
// (opaque ones lie half a pixel inside a filled shape's edge); empty when
// there are none.
ImRect box_of(ImU32 colour, float y0, float y1) {
  ImRect box(ImVec2(FLT_MAX, FLT_MAX), ImVec2(-FLT_MAX, -FLT_MAX));
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
      if (v.col == colour && v.pos.y >= y0 && v.pos.y <= y1) box.Add(v.pos);
  return box;
}

TEST(AboutWindow, LicenceHeaderLooksLikeAWidgetAtRestUnderThePointerAndPressed) {
  test::HeadlessImGui gui;
  std::atomic<bool> open{false};
  const auto body = [&] { about_panel_ui(open, kLicenses); };
  const ImVec2 on_header = point_on_header(gui, body);
  ASSERT_GE(on_header.y, 0.0f) << "no header found";

  // The header's band. The separator above it is in the same grey as the
  // header's fill at rest, 7 points above the header's top edge.
  const auto box = [&](ImU32 colour) { return box_of(colour, on_header.y - 5, on_header.y + 40); };
  const auto drawn = [&](ImU32 colour) { return box(colour).Min.x != FLT_MAX; };

  gui.move_to(ImVec2(400, 590));  // below the collapsed section
  gui.step(body);
  gui.step(body);
  const ImRect at_rest = box(gui::kWidgetAtRest.fill);
  ASSERT_TRUE(drawn(gui::kWidgetAtRest.fill));
  EXPECT_LE(at_rest.Min.y, on_header.y);
  EXPECT_GE(at_rest.Max.y, on_header.y);
  // Nothing is selected: no selection fill, and no outline.
  EXPECT_FALSE(drawn(gui::ThemeColors::selection_fill));
  EXPECT_FALSE(drawn(gui::kWidgetHovered.stroke));
  EXPECT_TRUE(drawn(gui::kWidgetAtRest.text));

  struct Case {
    const char* state;
    bool pressed;
    gui::WidgetLook look;
  };
  for (const Case& c :
       {Case{"under the pointer", false, gui::kWidgetHovered}, Case{"pressed", true, gui::kWidgetPressed}}) {
    SCOPED_TRACE(c.state);
    gui.move_to(on_header);
    gui.step(body);
    if (c.pressed) gui.press();
    gui.step(body);
    gui.step(body);
    EXPECT_FALSE(drawn(gui::kWidgetAtRest.fill));
    EXPECT_FALSE(drawn(gui::ThemeColors::selection_fill));
    EXPECT_TRUE(drawn(c.look.stroke));
    EXPECT_TRUE(drawn(c.look.text));
    // The fill grown by the look's expansion on every side.
    const ImRect fill = box(c.look.fill);
    EXPECT_FLOAT_EQ(fill.Min.x, at_rest.Min.x - c.look.expansion);
    EXPECT_FLOAT_EQ(fill.Max.x, at_rest.Max.x + c.look.expansion);
    EXPECT_FLOAT_EQ(fill.Min.y, at_rest.Min.y - c.look.expansion);
    EXPECT_FLOAT_EQ(fill.Max.y, at_rest.Max.y + c.look.expansion);
    // The outline round all of it (the pressed text has the outline's white).
    const ImRect outline = box(c.look.stroke);
    EXPECT_LE(outline.Min.x, fill.Min.x);
    EXPECT_GE(outline.Max.x, fill.Max.x);
    if (c.pressed) gui.release();
    gui.step(body);
  }
  EXPECT_TRUE(open.load()) << "the press and release toggled the section";
}

TEST(AboutWindow, ShowsNameVersionAuthorLinkAndTheCollapsedSection) {
  test::HeadlessImGui gui;
  std::atomic<bool> open{false};
  const auto body = [&] { about_panel_ui(open, kLicenses); };
  gui.step(body);  // fonts settle
  const std::string shown = gui.frame_text(body);
  for (const char* part : {"varnel", "Version 0.1.0", "Copyright \u00a9 Quistmoor", "https://", kLicensesHeader})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in\n" << shown;
  EXPECT_EQ(shown.find("alpha 1.0"), std::string::npos) << "collapsed at first";
}

TEST(AboutWindow, CloseRequestStoresFalseAfterTheWholePass) {
  HeadlessGui gui(ImVec2(400, 400));
  std::atomic<bool> show{true}, open{false};
  pass(gui, show, open);  // fonts settle
  const auto shown = pass(gui, show, open);
  ASSERT_FALSE(shown.empty());

  gui.data().close_requested = true;
  EXPECT_EQ(pass(gui, show, open), shown);
  gui.data().close_requested = false;
  EXPECT_FALSE(show.load());

  show.store(true);
  EXPECT_EQ(pass(gui, show, open), shown);
  EXPECT_TRUE(show.load());
}

TEST(AboutWindow, LicenceSectionStateSurvivesTheStore) {
  std::atomic<bool> open{false};
  const auto body = [&] { about_panel_ui(open, kLicenses); };
  {
    test::HeadlessImGui gui;
    const ImVec2 on_header = point_on_header(gui, body);
    ASSERT_GE(on_header.y, 0.0f) << "no header found";
    gui.click(on_header, body);
    EXPECT_TRUE(open.load());
    EXPECT_NE(gui.frame_text(body).find("alpha 1.0  https://a.example/"), std::string::npos);
  }

  platform::store::Storage storage;
  save_licenses_open(storage, open.load());
  auto reread = platform::store::Storage::decode(storage.encode());
  ASSERT_TRUE(reread.ok());
  EXPECT_TRUE(stored_licenses_open(&*reread));
  EXPECT_FALSE(stored_licenses_open(nullptr)) << "no store: collapsed";

  // A new window (a new context, as after a restart) opens with it.
  std::atomic<bool> restored{stored_licenses_open(&*reread)};
  test::HeadlessImGui gui;
  const auto restored_body = [&] { about_panel_ui(restored, kLicenses); };
  gui.step(restored_body);
  EXPECT_NE(gui.frame_text(restored_body).find("alpha 1.0  https://a.example/"), std::string::npos);
}

}  // namespace
}  // namespace varnel::app
