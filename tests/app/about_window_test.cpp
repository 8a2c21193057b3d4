// The About window in a headless context: a close request keeps the pass's
// contents whole and the window shows the same again; the licence section's
// open state goes through the store and back into a new context.
#include "app/about_window.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <atomic>
#include <string>
#include <tuple>
#include <vector>

#include "app/imgui_harness.h"
#include "platform/gui/headless.h"
#include "platform/gui/store.h"

namespace varnel::app {
namespace {

using platform::gui::Frame;
using platform::gui::HeadlessGui;

constexpr std::string_view kLicenses = "Third Party Licenses\n\nMIT - MIT License\n\nalpha 1.0  https://a.example/ \n";

// One pass of the window; the vertices it drew (position, colour), in order.
std::vector<std::tuple<float, float, ImU32>> pass(HeadlessGui& gui, std::atomic<bool>& show, std::atomic<bool>& open) {
  std::vector<std::tuple<float, float, ImU32>> drawn;
  gui.frame([&](Frame&) { about_viewport_ui(show, open, kLicenses); });
  const ImDrawData* data = gui.draw_data();
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) drawn.emplace_back(v.pos.x, v.pos.y, v.col);
  return drawn;
}

TEST(AboutWindow, ShowsNameVersionAuthorLinkAndTheCollapsedSection) {
  test::HeadlessImGui gui;
  std::atomic<bool> open{false};
  const auto body = [&] { about_panel_ui(open, kLicenses); };
  gui.frame(body);  // fonts settle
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
    gui.frame(body);
    const ImGuiID header = test::HeadlessImGui::id_of(kLicensesHeader);
    // The header: where the pointer hovers it, down the middle of the window.
    float y = 0;
    for (; y < 300 && ImGui::GetCurrentContext()->HoveredId != header; y += 4) {
      gui.move_to(ImVec2(400, y));
      gui.frame(body);
      gui.frame(body);
    }
    ASSERT_LT(y, 300.0f) << "no header found";
    gui.click(ImVec2(400, y), body);
    EXPECT_TRUE(open.load());
    EXPECT_NE(gui.frame_text(body).find("alpha 1.0  https://a.example/"), std::string::npos);
  }

  platform::gui::Storage storage;
  save_licenses_open(storage, open.load());
  auto reread = platform::gui::Storage::decode(storage.encode());
  ASSERT_TRUE(reread.ok());
  EXPECT_TRUE(stored_licenses_open(&*reread));
  EXPECT_FALSE(stored_licenses_open(nullptr)) << "no store: collapsed";

  // A new window (a new context, as after a restart) opens with it.
  std::atomic<bool> restored{stored_licenses_open(&*reread)};
  test::HeadlessImGui gui;
  const auto restored_body = [&] { about_panel_ui(restored, kLicenses); };
  gui.frame(restored_body);
  EXPECT_NE(gui.frame_text(restored_body).find("alpha 1.0  https://a.example/"), std::string::npos);
}

}  // namespace
}  // namespace varnel::app
