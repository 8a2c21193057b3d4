#include "platform/gui/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gui/headless.h"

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
    g.frame([&](gui::Frame&) { big = gui::font(240.0f, text); });
    g.frame([&](gui::Frame&) { big = gui::font(240.0f, text); });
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
  for (int i = 0; i < 1000 && has_size(g.fonts(), 240.0f); ++i) g.frame([](gui::Frame&) {});
  EXPECT_FALSE(has_size(g.fonts(), 240.0f));
  EXPECT_TRUE(has_size(g.fonts(), gui::kBodyTextSize));
}

}  // namespace
