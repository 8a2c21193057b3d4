/*
 * Checks opaque_cover, which reports the pixels covered by the first thing a frame draws when that
 * is a solid, untextured rectangle made of two triangles, and an empty rectangle otherwise. Each
 * case draws into the background list of a fresh headless GUI for one step. The frame's draw data
 * then goes to opaque_cover together with the font atlas texture and its white-pixel UV, the
 * texture and UV that untextured fills use.
 */
#include "platform/gui/draw/renderer.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/gui/testing/headless.h"

namespace gui = varnel::platform::gui;

namespace {

// Four corners, top left first, and the six indices over them.
void quad(ImDrawList* list, ImVec2 min, ImVec2 max, ImU32 colour, std::array<ImDrawIdx, 6> order,
          ImVec2 uv = ImGui::GetFontTexUvWhitePixel()) {
  list->PrimReserve(6, 4);
  // The base is read before any vertex is written, because PrimWriteVtx advances _VtxCurrentIdx;
  // the indices then name the corners below as 0 top left, 1 top right, 2 bottom left and 3 bottom
  // right.
  const auto base = static_cast<ImDrawIdx>(list->_VtxCurrentIdx);
  for (ImDrawIdx i : order) list->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
  list->PrimWriteVtx(min, uv, colour);
  list->PrimWriteVtx(ImVec2(max.x, min.y), uv, colour);
  list->PrimWriteVtx(ImVec2(min.x, max.y), uv, colour);
  list->PrimWriteVtx(max, uv, colour);
}

constexpr ImU32 kOpaque = IM_COL32(20, 30, 40, 255);
// kRising splits along corners 1 and 2, and kFalling along 0 and 3; each pair of triangles tiles
// the rectangle.
constexpr std::array<ImDrawIdx, 6> kRising{0, 1, 2, 2, 1, 3}, kFalling{0, 1, 3, 0, 3, 2};

// In the falling case, 10.3 takes pixel 10 because its centre 10.5 lies inside, and a top edge
// through the centre at 20.5 leaves row 20 out; 100.5 ends before pixel 100, and 50.7 keeps row
// 50, giving {10, 21, 100, 51}.
TEST(Renderer, OpaqueCoverIsTheFirstOpaqueRectangleOfTheFrame) {
  const struct {
    const char* name;
    std::function<void(ImDrawList*)> draw;
    gui::PixelRect cover;
  } cases[] = {
      {"rectangle on the rising diagonal", [](ImDrawList* l) { quad(l, {0, 0}, {200, 100}, kOpaque, kRising); },
       {0, 0, 200, 100}},
      {"falling diagonal, pixels whose centres lie inside",
       [](ImDrawList* l) { quad(l, {10.3f, 20.5f}, {100.5f, 50.7f}, kOpaque, kFalling); }, {10, 21, 100, 51}},
      {"within its clip",
       [](ImDrawList* l) {
         l->PushClipRect({50, 0}, {150, 60});
         quad(l, {0, 0}, {200, 100}, kOpaque, kRising);
         l->PopClipRect();
       },
       {50, 0, 150, 60}},
      {"translucent", [](ImDrawList* l) { quad(l, {0, 0}, {200, 100}, IM_COL32(20, 30, 40, 254), kRising); }, {}},
      {"textured", [](ImDrawList* l) { quad(l, {0, 0}, {200, 100}, kOpaque, kRising, ImVec2(0.5f, 0.5f)); }, {}},
      {"triangles sharing a side", [](ImDrawList* l) { quad(l, {0, 0}, {200, 100}, kOpaque, {0, 1, 2, 0, 1, 3}); },
       {}},
      {"one corner twice", [](ImDrawList* l) { quad(l, {0, 0}, {200, 100}, kOpaque, {0, 1, 2, 2, 1, 1}); }, {}},
      {"something drawn before it",
       [](ImDrawList* l) {
         l->AddTriangleFilled({0, 0}, {5, 0}, {0, 5}, kOpaque);
         quad(l, {0, 0}, {200, 100}, kOpaque, kRising);
       },
       {}},
  };
  for (const auto& c : cases) {
    gui::HeadlessGui g;
    g.step([&](gui::FrameRequests&) { c.draw(ImGui::GetBackgroundDrawList()); });
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    EXPECT_EQ(gui::opaque_cover(*g.draw_data(), atlas->TexID, atlas->TexUvWhitePixel), c.cover) << c.name;
  }
}

}  // namespace
