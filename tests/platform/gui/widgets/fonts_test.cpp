#include "platform/gui/widgets/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gui/testing/headless.h"

namespace gui = varnel::platform::gui;

namespace {

bool has_size(const gui::FontCache& fonts, float px) {
  const auto sizes = fonts.sizes();
  return std::find(sizes.begin(), sizes.end(), px) != sizes.end();
}

TEST(FontCache, LargeSizesHoldTheCharactersDrawnAndGoWhenUnused) {
  gui::HeadlessGui g;
  ImFont* big = nullptr;
  auto draw = [&](const char* text) {
    // The first frame asking for something new is a stand-in; the loop draws it again.
    g.step([&](gui::FrameRequests&) { big = gui::font(240.0f, text); });
    g.step([&](gui::FrameRequests&) { big = gui::font(240.0f, text); });
    EXPECT_FALSE(g.fonts().needs_rebuild()) << text;
  };
  draw("A4");
  ASSERT_EQ(big->FontSize, 240.0f);
  EXPECT_NE(big->FindGlyphNoFallback(u'A'), nullptr);
  EXPECT_NE(big->FindGlyphNoFallback(u'4'), nullptr);
  EXPECT_EQ(big->FindGlyphNoFallback(u'B'), nullptr);
  draw("C#5");
  for (ImWchar c : {u'A', u'4', u'C', u'#', u'5'}) EXPECT_NE(big->FindGlyphNoFallback(c), nullptr) << c;
  EXPECT_EQ(big->FindGlyphNoFallback(u'E'), nullptr);

  // A size no frame asks for any more leaves the atlas; the body size stays.
  for (int i = 0; i < 1000 && has_size(g.fonts(), 240.0f); ++i) g.step([](gui::FrameRequests&) {});
  EXPECT_FALSE(has_size(g.fonts(), 240.0f));
  EXPECT_TRUE(has_size(g.fonts(), gui::kBodyTextSize));
}


// At a display scale text is rasterised at the pixels it covers and measured
// in points: the body font has twice its points in pixels at scale 2, and a
// note name at 230 points (460 pixels, glyphs larger than the FreeType
// builder's scratch chunk) has its glyphs drawn at that size, twice as wide
// as at scale 1, with their pixels in the atlas.
TEST(FontCache, AtAScaleTextIsRasterisedAtItsPixels) {
  struct Size {
    float width = 0;
    float font_size = 0;
    float body_pixels = 0;
  };
  const auto measure = [](float scale) {
    gui::HeadlessGui g(ImVec2(800, 800), scale);
    Size s;
    ImFont* big = nullptr;
    for (int i = 0; i < 2; ++i)
      g.step([&](gui::FrameRequests&) {
        big = gui::font(230.0f, "A4");
        s.font_size = ImGui::GetFontSize();
        s.body_pixels = ImGui::GetFont()->FontSize;
      });
    EXPECT_FALSE(g.fonts().needs_rebuild());
    const ImFontGlyph* a = big->FindGlyphNoFallback(u'A');
    if (!a) {
      ADD_FAILURE() << "no A at scale " << scale;
      return s;
    }
    s.width = a->X1 - a->X0;
    // The glyph's pixels are in the atlas.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    g.fonts().atlas()->GetTexDataAsAlpha8(&pixels, &w, &h);
    long lit = 0;
    for (int y = int(a->V0 * h); y < int(a->V1 * h); ++y)
      for (int x = int(a->U0 * w); x < int(a->U1 * w); ++x) lit += pixels[y * w + x] > 128;
    EXPECT_GT(lit, long(s.width * s.width / 8)) << "scale " << scale;
    return s;
  };
  const Size one = measure(1.0f), two = measure(2.0f);
  EXPECT_EQ(one.font_size, gui::kBodyTextSize);
  EXPECT_EQ(two.font_size, gui::kBodyTextSize);
  EXPECT_EQ(two.body_pixels, 2 * gui::kBodyTextSize);
  EXPECT_NEAR(two.width / one.width, 2.0, 0.05);
}

// The window moved to a display of another scale: its text is rasterised at
// the new pixels from the next frame on, and the sizes kept for good are
// the new scale's.
TEST(FontCache, FollowsTheMainWindowToAnotherScale) {
  gui::HeadlessGui g;
  float body_pixels = 0;
  const auto frame = [&] { g.step([&](gui::FrameRequests&) { body_pixels = ImGui::GetFont()->FontSize; }); };
  frame();
  EXPECT_EQ(body_pixels, gui::kBodyTextSize);
  g.surface().set_pixels_per_point(2.0f);
  frame();
  frame();
  EXPECT_EQ(body_pixels, 2 * gui::kBodyTextSize);
  EXPECT_TRUE(has_size(g.fonts(), 2 * gui::kHeadingTextSize));
  // Unused, the old scale's sizes go.
  for (int i = 0; i < 1000 && has_size(g.fonts(), gui::kBodyTextSize); ++i) frame();
  EXPECT_FALSE(has_size(g.fonts(), gui::kBodyTextSize));
  EXPECT_TRUE(has_size(g.fonts(), 2 * gui::kHeadingTextSize));
}

}  // namespace
