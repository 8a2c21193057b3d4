/*
 * Tests tessellate_stroke, which turns a polyline into four vertices across each point: a core
 * between the inner two and a feather that fades out to the outer two. The colour callback is
 * called once per point with the bounding rectangle of all points, and its result goes on the
 * inner vertices. It also tests draw_stroke, which adds such a mesh to a draw list between two
 * premultiplied_marker callbacks, the first with data and the second without.
 */
#include "platform/gui/painter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gui/headless.h"

namespace gui = varnel::platform::gui;

namespace {

TEST(Tessellator, FeatheredStrokeGeometryAndColours) {
  const ImVec2 pts[] = {ImVec2(10, 20), ImVec2(50, 20), ImVec2(90, 20)};
  std::vector<std::pair<gui::Rect, ImVec2>> calls;
  auto color = [&](const gui::Rect& r, ImVec2 p) {
    calls.emplace_back(r, p);
    return IM_COL32(static_cast<int>(p.x), 0, 0, 0);  // additive
  };
  gui::StrokeOptions opt;
  opt.width = 4.0f;
  opt.feather_px = 2.0f;
  opt.pixels_per_point = 2.0f;  // feather of 1 point
  auto mesh = gui::tessellate_stroke(pts, color, opt);
  // Four vertices per point and 18 indices per segment: six triangles, two for each of the three
  // bands between the four rails.
  ASSERT_EQ(mesh.vertices.size(), 12u);
  ASSERT_EQ(mesh.indices.size(), 2u * 18u);
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& [r, p] : calls) {
    EXPECT_EQ(r.min.x, 10);
    EXPECT_EQ(r.max.x, 90);
    EXPECT_EQ(r.min.y, 20);
    EXPECT_EQ(r.max.y, 20);
  }
  // Across each point: core half-width (4 - 1) / 2 = 1.5, outer 2.5.
  for (int i = 0; i < 3; ++i) {
    // Vertices run from top to bottom: outer, inner, inner, outer.
    const float ys[4] = {17.5f, 18.5f, 21.5f, 22.5f};
    for (int k = 0; k < 4; ++k) {
      const ImDrawVert& v = mesh.vertices[i * 4 + k];
      EXPECT_FLOAT_EQ(v.pos.x, pts[i].x);
      EXPECT_FLOAT_EQ(v.pos.y, ys[k]) << i << " " << k;
      // Outer vertices carry zero, so the colour fades out across the feather.
      ImU32 want = (k == 0 || k == 3) ? 0u : IM_COL32(static_cast<int>(pts[i].x), 0, 0, 0);
      EXPECT_EQ(v.col, want);
    }
  }
  for (unsigned idx : mesh.indices) EXPECT_LT(idx, 12u);
}

TEST(Tessellator, ThinStrokeScalesColourAndCornerKeepsWidth) {
  const ImVec2 corner[] = {ImVec2(0, 0), ImVec2(10, 0), ImVec2(10, 10)};
  gui::StrokeOptions opt;
  opt.width = 0.5f;
  opt.feather_px = 1.0f;
  auto mesh = gui::tessellate_stroke(corner, [](const gui::Rect&, ImVec2) { return IM_COL32(200, 100, 50, 255); }, opt);
  ASSERT_EQ(mesh.vertices.size(), 12u);
  // A stroke 0.5 wide under a 1 pixel feather has its colour scaled by 0.5: 200 becomes 100, and
  // alpha 255 gives 127.5, rounded to 128.
  EXPECT_EQ(mesh.vertices[1].col, IM_COL32(100, 50, 25, 128));
  // No core: both inner vertices on the path; the feather reaches 1 point out.
  EXPECT_FLOAT_EQ(mesh.vertices[1].pos.y, 0.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[0].pos.y, -1.0f);
  // The corner's miter keeps the edge 1 point from both segments: (11, -1).
  EXPECT_NEAR(mesh.vertices[4].pos.x, 11.0f, 1e-5);
  EXPECT_NEAR(mesh.vertices[4].pos.y, -1.0f, 1e-5);
}

TEST(Tessellator, DegenerateInputs) {
  auto c = [](const gui::Rect&, ImVec2) { return IM_COL32_WHITE; };
  gui::StrokeOptions opt;
  EXPECT_TRUE(gui::tessellate_stroke(std::span<const ImVec2>(), c, opt).vertices.empty());
  const ImVec2 one[] = {ImVec2(1, 1)};
  EXPECT_TRUE(gui::tessellate_stroke(one, c, opt).indices.empty());
  const ImVec2 same[] = {ImVec2(1, 1), ImVec2(1, 1)};
  // Two equal points give no direction, but the vertex positions must still come out finite.
  for (const auto& v : gui::tessellate_stroke(same, c, opt).vertices) {
    EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
  }
  const ImVec2 tri[] = {ImVec2(0, 0), ImVec2(10, 0), ImVec2(0, 10)};
  opt.closed = true;
  // Closed adds the segment from the last point back to the first, making three segments of 18
  // indices each.
  EXPECT_EQ(gui::tessellate_stroke(tri, c, opt).indices.size(), 3u * 18u);
}

TEST(Painter, DrawStrokeBracketsVerticesWithThePremultipliedMarker) {
  gui::HeadlessGui g;
  g.frame([](gui::Frame&) {
    const ImVec2 pts[] = {ImVec2(10, 10), ImVec2(100, 10)};
    gui::draw_stroke(ImGui::GetBackgroundDrawList(), pts,
                     [](const gui::Rect&, ImVec2) { return IM_COL32(50, 50, 50, 0); }, {});
  });
  ImDrawData* d = g.draw_data();
  ASSERT_GE(d->CmdListsCount, 1);
  const ImDrawList* bg = nullptr;
  // Finds the list that holds the marker, whichever of the frame's lists that is.
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawCmd& c : d->CmdLists[i]->CmdBuffer)
      if (c.UserCallback == gui::premultiplied_marker) bg = d->CmdLists[i];
  ASSERT_NE(bg, nullptr);
  std::vector<int> kinds;  // 1 on, 0 off, 2 drawing
  for (const ImDrawCmd& c : bg->CmdBuffer) {
    if (c.UserCallback == gui::premultiplied_marker) kinds.push_back(c.UserCallbackData ? 1 : 0);
    else if (c.ElemCount > 0) kinds.push_back(2);
  }
  // The marker turns on, the stroke's triangles follow, and the marker turns off, with no other
  // drawing in between.
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 0}));
  bool additive = false;
  // At least one vertex carries the callback's alpha-0 colour exactly as given.
  for (const ImDrawVert& v : bg->VtxBuffer) additive |= v.col == IM_COL32(50, 50, 50, 0);
  EXPECT_TRUE(additive);
}

}  // namespace
