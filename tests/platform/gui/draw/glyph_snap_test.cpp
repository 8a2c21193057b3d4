#include "platform/gui/draw/glyph_snap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gui/window/gui.h"
#include "platform/gui/testing/headless.h"

namespace gui = varnel::platform::gui;

namespace {

// Text ImGui puts on whole points lands on whole pixels at scale 1.5 too
// (half the points fall between two pixels otherwise), and a shape on the
// atlas's white texel keeps its place.
TEST(GlyphSnap, TextLiesOnWholePixelsAtAFractionalScale) {
  gui::HeadlessGui g(ImVec2(400, 300), 1.5f);
  for (int i = 0; i < 2; ++i)
    g.step([](gui::FrameRequests&) {
      ImGui::SetNextWindowPos(ImVec2(11, 11));
      // No border: its anti-aliased lines are drawn on the atlas too.
      ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
      ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::PopStyleVar();
      ImGui::TextUnformatted("Reference 440 Hz");
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(21, 21), ImVec2(31, 31), IM_COL32_WHITE);
      ImGui::End();
    });
  const ImDrawData& data = *g.draw_data();
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  int glyphs = 0, rect_corners = 0;
  for (int n = 0; n < data.CmdListsCount; ++n)
    for (const ImDrawVert& v : data.CmdLists[n]->VtxBuffer) {
      if (v.uv.x == white.x && v.uv.y == white.y) {
        rect_corners += v.pos.x == 21.0f || v.pos.x == 31.0f;
        continue;
      }
      ++glyphs;
      const float x = v.pos.x * 1.5f, y = v.pos.y * 1.5f;
      EXPECT_NEAR(x, std::round(x), 1e-3) << v.pos.x;
      EXPECT_NEAR(y, std::round(y), 1e-3) << v.pos.y;
    }
  EXPECT_GT(glyphs, 4 * 10);
  EXPECT_EQ(rect_corners, 4);
}

}  // namespace
