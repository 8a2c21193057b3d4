// The rule by which rectangles of float coordinates become pixels is the
// one GL draws by: a rectangle of two triangles fills, and a clip keeps,
// exactly the pixels whose centres lie in it, on edges at every fraction of
// a pixel, halves included; the cover that spares a clear holds only
// pixels the rectangle fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/draw/pixel_rect.h"
#include "platform/gui/draw/renderer.h"
// X's headers define None and the like, which gtest's own use: after it.
#include "gl_window.h"

namespace gui = varnel::platform::gui;

namespace {

constexpr int kW = 64, kH = 48;
constexpr ImU32 kRed = IM_COL32(255, 0, 0, 255);

// Pixels that differ between `picture` and what `expected` says is lit,
// named for the failure message.
std::string mismatches(const std::vector<uint32_t>& picture, const gui::PixelRect& expected) {
  std::string out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const bool lit = (picture[static_cast<size_t>(y * kW + x)] & 0xFF) > 128;
      const bool in = x >= expected.x0 && x < expected.x1 && y >= expected.y0 && y < expected.y1;
      if (lit != in && out.size() < 200) out += "(" + std::to_string(x) + "," + std::to_string(y) + ") ";
    }
  return out;
}

TEST(PixelRectOnGl, FillsAndClipsTakeThePixelsWhoseCentresTheyHold) {
  varnel::test::GlCanvas canvas("pixel rect", kW, kH);
  ASSERT_EQ(canvas.failure(), "");
  const ImVec4 black(0, 0, 0, 1);
  const ImVec4 rects[] = {
      {10.0f, 5.0f, 30.0f, 20.0f},  {10.5f, 5.5f, 30.5f, 20.5f}, {10.25f, 5.75f, 30.75f, 20.25f},
      {10.7f, 5.3f, 11.2f, 5.9f},   {3.5f, 40.0f, 60.5f, 47.5f},
  };
  for (const ImVec4& r : rects) {
    const std::string name = std::to_string(r.x) + "," + std::to_string(r.y) + " - " + std::to_string(r.z) + "," +
                             std::to_string(r.w);
    const gui::PixelRect want = gui::pixels_within(r.x, r.y, r.z, r.w);
    // As a fill: two triangles, each diagonal.
    for (const bool falling : {false, true}) {
      const std::vector<uint32_t> picture = canvas.picture([&] {
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        list->PrimReserve(6, 4);
        const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
        const ImDrawIdx order[2][6] = {{0, 1, 2, 2, 1, 3}, {0, 1, 3, 0, 3, 2}};
        for (ImDrawIdx i : order[falling]) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
        const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
        list->PrimWriteVtx(ImVec2(r.x, r.y), uv, kRed);
        list->PrimWriteVtx(ImVec2(r.z, r.y), uv, kRed);
        list->PrimWriteVtx(ImVec2(r.x, r.w), uv, kRed);
        list->PrimWriteVtx(ImVec2(r.z, r.w), uv, kRed);
      }, black);
      EXPECT_EQ(mismatches(picture, want), "") << "filled " << name << (falling ? " falling" : " rising");
      const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
      const gui::PixelRect cover =
          gui::opaque_cover(*canvas.gui().draw_data(), atlas->TexID, atlas->TexUvWhitePixel);
      EXPECT_TRUE(cover.empty() || cover == want) << name;
    }
    // As a clip over a fill of the whole window.
    const std::vector<uint32_t> clipped = canvas.picture([&] {
      ImDrawList* list = ImGui::GetBackgroundDrawList();
      list->PushClipRect(ImVec2(r.x, r.y), ImVec2(r.z, r.w));
      list->AddRectFilled(ImVec2(-5, -5), ImVec2(kW + 5, kH + 5), kRed);
      list->PopClipRect();
    }, black);
    EXPECT_EQ(mismatches(clipped, want), "") << "clipped " << name;
  }
}

}  // namespace
