/*
 * Tests the GUI theme and helpers around it: the exact dark-style colours and metrics, the theme
 * preference switch, the loader registry and its caching image loader, decoding of the embedded
 * icon PNG, per-size atlas fonts, and the headless harness itself (a click spanning frames, and
 * deferred viewport requests replacing one another by id). Each test builds its own style, loader
 * set or HeadlessGui; only the theme preference lives outside the test objects.
 */
#include "platform/gui/widgets/theme.h"

#include <gtest/gtest.h>

#include "platform/gui/widgets/embedded.h"
#include "platform/gui/testing/headless.h"
#include "platform/gui/widgets/image.h"

namespace gui = varnel::platform::gui;

namespace {

// Packs a float colour to the same 32-bit form IM_COL32 gives, so expected values can be written
// as bytes.
ImU32 u32(const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); }

// Applies the dark style to a freshly constructed ImGuiStyle, so every checked value comes from
// apply_dark_style.
TEST(Theme, DarkStyleColours) {
  ImGuiStyle s;
  gui::apply_dark_style(s);
  const std::pair<ImGuiCol, ImU32> cases[] = {
      {ImGuiCol_WindowBg, IM_COL32(27, 27, 27, 255)},
      {ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0)},  // deepest background
      {ImGuiCol_Text, IM_COL32(180, 180, 180, 255)},
      {ImGuiCol_TextDisabled, IM_COL32(140, 140, 140, 255)},
      {ImGuiCol_Border, IM_COL32(60, 60, 60, 255)},
      {ImGuiCol_Button, IM_COL32(60, 60, 60, 255)},
      {ImGuiCol_ButtonHovered, IM_COL32(70, 70, 70, 255)},
      {ImGuiCol_ButtonActive, IM_COL32(55, 55, 55, 255)},
      {ImGuiCol_Header, IM_COL32(0, 92, 128, 255)},  // selected entries
      {ImGuiCol_PopupBg, IM_COL32(27, 27, 27, 255)},
      {ImGuiCol_TextSelectedBg, IM_COL32(0, 92, 128, 255)},
      {ImGuiCol_NavHighlight, IM_COL32(192, 222, 255, 255)},
      {ImGuiCol_TableRowBgAlt, IM_COL32(5, 5, 5, 0)},
  };
  // The style colour name labels a failing case.
  for (auto [col, want] : cases) EXPECT_EQ(u32(s.Colors[col]), want) << ImGui::GetStyleColorName(col);
  EXPECT_EQ(s.WindowRounding, 6.0f);
  EXPECT_EQ(s.PopupRounding, 6.0f);
  EXPECT_EQ(s.FrameRounding, 2.0f);
  EXPECT_EQ(s.FrameBorderSize, 0.0f);
  EXPECT_EQ(s.WindowBorderSize, 1.0f);
  EXPECT_EQ(gui::ThemeColors::warning, IM_COL32(255, 143, 0, 255));
  EXPECT_EQ(gui::ThemeColors::error, IM_COL32(255, 0, 0, 255));
  EXPECT_FALSE(gui::kLabelsSelectable);
}

// Setting Light and then Dark checks that dark_mode follows each change, not just one default.
TEST(Theme, PreferenceAndLoaderRegistry) {
  gui::set_theme_preference(gui::ThemePreference::Light);
  EXPECT_FALSE(gui::dark_mode());
  gui::set_theme_preference(gui::ThemePreference::Dark);
  EXPECT_TRUE(gui::dark_mode());

  gui::Loaders loaders;
  EXPECT_FALSE(loaders.is_installed(gui::ImageLoader::kId));
  loaders.install_image_loader();
  gui::ImageLoader* first = loaders.image_loader();
  // Installing again keeps the same loader object, so pointers taken earlier stay valid.
  loaders.install_image_loader();  // a second creation adds no second loader
  EXPECT_EQ(loaders.image_loader(), first);
  EXPECT_TRUE(loaders.is_installed(gui::ImageLoader::kId));
  // Matching is on the whole id: the id with a character added is not installed.
  EXPECT_FALSE(loaders.is_installed(std::string(gui::ImageLoader::kId) + "x"));
  loaders.install(gui::Loaders::Kind::Bytes, "bytes://");
  EXPECT_TRUE(loaders.is_installed("bytes://"));

  const auto& img = first->load("icon", varnel::embedded::icon_png());
  ASSERT_TRUE(img.ok());
  // A second load under the same uri returns the very same result even with empty bytes, so the
  // cache is keyed by uri alone.
  EXPECT_EQ(&first->load("icon", {}), &img);  // cached by uri
  const unsigned char junk[] = {1, 2, 3};
  // Bytes that are not an image yield a failed result rather than an exception.
  EXPECT_FALSE(first->load("junk", junk).ok());
}

TEST(Icon, EmbeddedPngDecodesTo256SquareRgba) {
  auto img = gui::decode_png(varnel::embedded::icon_png());
  ASSERT_TRUE(img.ok()) << img.error().message();
  EXPECT_EQ(img->width, 256);
  EXPECT_EQ(img->height, 256);
  ASSERT_EQ(img->rgba.size(), 256u * 256u * 4u);
  // Index 3 is the alpha byte of the top-left pixel.
  EXPECT_EQ(img->rgba[3], 0);                       // transparent corner
  // Row 128, column 20: (128 × 256 + 20) × 4 + 3 = 131155, that pixel's alpha byte.
  EXPECT_EQ(img->rgba[(128 * 256 + 20) * 4 + 3], 255);  // opaque inside
}

TEST(Fonts, EachDrawnSizeGetsItsOwnAtlasFont) {
  gui::HeadlessGui g;
  ImFont* big = nullptr;
  // A stand-in serves the frame that asks for a new size; the loop draws
  // that frame again at once with the size rasterised.
  g.step([&](gui::FrameRequests&) { big = gui::font(240.0f); });
  // A single step suffices: no rebuild is pending afterwards, so the size was rasterised within
  // that step.
  EXPECT_FALSE(g.fonts().needs_rebuild());
  EXPECT_EQ(big->FontSize, 240.0f);
  EXPECT_NE(big->FindGlyphNoFallback(u'A'), nullptr);
  ImFont* body = nullptr;
  g.step([&](gui::FrameRequests&) { body = gui::font(gui::kBodyTextSize); });
  EXPECT_EQ(body->FontSize, gui::kBodyTextSize);
  // Four non-ASCII characters the body font must carry without falling back.
  for (ImWchar c : {ImWchar(0x2139), ImWchar(0x26A0), ImWchar(0x00E9), ImWchar(0x00A9)})
    EXPECT_NE(body->FindGlyphNoFallback(c), nullptr) << c;
  // The large font also holds one of them, so extra ranges are not limited to the body size.
  EXPECT_NE(big->FindGlyphNoFallback(0x26A0), nullptr);
}

// One click drives three frames, and Button reports it only when press and release both land on
// it.
TEST(Headless, ClickTakesThreeFrames) {
  gui::HeadlessGui g;
  int clicks = 0, frames = 0;
  auto body = [&](gui::FrameRequests&) {
    ++frames;
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("w");
    ImGui::SetCursorPos(ImVec2(10, 30));
    if (ImGui::Button("Press", ImVec2(80, 30))) ++clicks;
    ImGui::End();
  };
  g.click(ImVec2(40, 45), body);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(clicks, 1);
  // The button spans x 10 to 90 and y 30 to 60 in a window at the origin, so (40, 45) hits it and
  // (150, 90) does not.
  g.click(ImVec2(150, 90), body);  // beside the button
  EXPECT_EQ(clicks, 1);
}

// Two requests with the id "about" in one frame collapse to one, and the later callback is kept.
TEST(Headless, ViewportRequestsReplaceById) {
  gui::HeadlessGui g;
  int called = 0;
  auto& f = g.step([&](gui::FrameRequests& fr) {
    fr.show_viewport_deferred({"about", "About", ImVec2(400, 400), [&] { called = 1; }});
    fr.show_viewport_deferred({"about", "About", ImVec2(400, 400), [&] { called = 2; }});
  });
  ASSERT_EQ(f.requests().size(), 1u);
  f.requests()[0].callback();
  EXPECT_EQ(called, 2);
}

}  // namespace
