#include "platform/gui/draw/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/gui/draw/feather.h"
#include "platform/gui/testing/headless.h"

namespace gui = varnel::platform::gui;

namespace {

// The red channel each triangle holding `p` gives there, as the renderer
// draws it: colour and UV barycentric over the triangle, times the feather
// shader's coverage; `f` gets each.
template <typename F>
void each_red_at(const gui::StrokeMesh& mesh, ImVec2 p, F f) {
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const ImDrawVert& a = mesh.vertices[mesh.indices[t]];
    const ImDrawVert& b = mesh.vertices[mesh.indices[t + 1]];
    const ImDrawVert& c = mesh.vertices[mesh.indices[t + 2]];
    const float det = (b.pos.y - c.pos.y) * (a.pos.x - c.pos.x) + (c.pos.x - b.pos.x) * (a.pos.y - c.pos.y);
    if (std::fabs(det) < 1e-9f) continue;
    const float la = ((b.pos.y - c.pos.y) * (p.x - c.pos.x) + (c.pos.x - b.pos.x) * (p.y - c.pos.y)) / det;
    const float lb = ((c.pos.y - a.pos.y) * (p.x - c.pos.x) + (a.pos.x - c.pos.x) * (p.y - c.pos.y)) / det;
    const float lc = 1.0f - la - lb;
    if (la < -1e-6f || lb < -1e-6f || lc < -1e-6f) continue;
    auto red = [](const ImDrawVert& v) { return float(v.col & 0xFF); };
    const float u = la * a.uv.x + lb * b.uv.x + lc * c.uv.x, v = la * a.uv.y + lb * b.uv.y + lc * c.uv.y;
    if (f((la * red(a) + lb * red(b) + lc * red(c)) * gui::feather::coverage(u, v))) return;
  }
}

// The first triangle's (where `p` lies inside one, away from shared edges).
float red_at(const gui::StrokeMesh& mesh, ImVec2 p) {
  float red = 0.0f;  // outside the stroke
  each_red_at(mesh, p, [&](float r) { return red = r, true; });
  return red;
}

// Every triangle's, summed: the light that additive blending gives.
float light_at(const gui::StrokeMesh& mesh, ImVec2 p) {
  float sum = 0.0f;
  each_red_at(mesh, p, [&](float r) { return sum += r, false; });
  return sum;
}

TEST(Tessellator, FeatheredStrokeGeometryAndProfile) {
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
  ASSERT_EQ(mesh.vertices.size(), 6u);
  ASSERT_EQ(mesh.indices.size(), 2u * 6u);
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& [r, p] : calls) {
    EXPECT_EQ(r.min.x, 10);
    EXPECT_EQ(r.max.x, 90);
    EXPECT_EQ(r.min.y, 20);
    EXPECT_EQ(r.max.y, 20);
  }
  // The outer edges 2.5 from the path (core half-width (4 - 1) / 2 = 1.5,
  // then the feather), 2.5 feathers across.
  for (int i = 0; i < 3; ++i) {
    for (int k = 0; k < 2; ++k) {
      const ImDrawVert& v = mesh.vertices[i * 2 + k];
      EXPECT_FLOAT_EQ(v.pos.x, pts[i].x);
      EXPECT_FLOAT_EQ(v.pos.y, k == 0 ? 17.5f : 22.5f) << i << " " << k;
      EXPECT_FLOAT_EQ(v.uv.x, k == 0 ? 2.5f : -2.5f);
      EXPECT_FLOAT_EQ(v.uv.y, 2.5f);
      EXPECT_EQ(v.col, IM_COL32(static_cast<int>(pts[i].x), 0, 0, 0));
    }
  }
  for (unsigned idx : mesh.indices) EXPECT_LT(idx, 6u);
  // Across the stroke at x = 50: full over the core, half way down the
  // feather at 2.0 from the path, nothing past the edge; alike on both sides.
  const struct {
    float offset, red;
  } profile[] = {{0.0f, 50.0f}, {1.4f, 50.0f}, {2.0f, 25.0f}, {2.4f, 5.0f}, {2.6f, 0.0f}};
  for (const auto& [offset, red] : profile) {
    EXPECT_NEAR(red_at(mesh, ImVec2(50, 20 - offset)), red, 0.01f) << offset;
    EXPECT_NEAR(red_at(mesh, ImVec2(50, 20 + offset)), red, 0.01f) << offset;
  }
}

TEST(Tessellator, TurnsOfEveryAngleKeepTheLightWithinTheHalfWidthAndGlowRoundTheirTips) {
  // Two legs meeting at (100, 100) at every angle, up to a turn back on
  // itself, drawn as the XY figure's halo (1 wide, a 10-pixel feather: 10
  // to its edge, a tenth of the colour at the path) and as the scope's line
  // (1.5 wide, 1 pixel of feather): light only within the half-width of the
  // path (a kMiterReachPx miter at most), none lost about the tip, no more
  // than the two legs' where they overlap.
  struct Kind {
    const char* what;
    float width, feather, unit, edge, scale;  // the coverage: feather::coverage(d / unit, edge) * scale
  };
  const Kind kinds[] = {{"halo", 1.0f, 10.0f, 10.0f, 1.0f, 0.1f}, {"line", 1.5f, 1.0f, 1.0f, 1.25f, 1.0f}};
  const auto colour = [](const gui::Rect&, ImVec2) { return IM_COL32(100, 0, 0, 0); };
  for (const Kind& kind : kinds) {
    gui::StrokeOptions opt;
    opt.width = kind.width;
    opt.feather_px = kind.feather;
    const float reach = kind.unit * kind.edge + gui::kMiterReachPx;
    for (const float degrees : {0.0f, 30.0f, 60.0f, 90.0f, 120.0f, 150.0f, 170.0f, 179.0f, 179.9f, 180.0f}) {
      const float turn = degrees * 3.1415927f / 180.0f;
      const ImVec2 tip(100, 100), away(tip.x + 60 * std::cos(turn), tip.y + 60 * std::sin(turn));
      const ImVec2 pts[] = {ImVec2(40, 100), tip, away};
      const gui::StrokeMesh mesh = gui::tessellate_stroke(pts, colour, opt);
      const auto distance = [&](ImVec2 q) {
        float d = 1e9f;
        for (int s = 0; s < 2; ++s) {
          const ImVec2 a = pts[s], b = pts[s + 1];
          const float dx = b.x - a.x, dy = b.y - a.y;
          const float t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
          d = std::min(d, std::hypot(a.x + t * dx - q.x, a.y + t * dy - q.y));
        }
        return d;
      };
      int beyond = 0, dim = 0, doubled = 0;
      // Off the pixel grid, so no sample lies on an edge two triangles
      // share; finer about a thin line.
      const float step = kind.unit / 20.0f, span = 1.5f * reach;
      for (float y = tip.y - span + 0.0137f * step; y < tip.y + span; y += step)
        for (float x = tip.x - span + 0.0291f * step; x < tip.x + span; x += step) {
          const ImVec2 q(x, y);
          const float d = distance(q), light = light_at(mesh, q);
          beyond += d > reach && light > 0.0f;
          // A round join's chords lie within cos(kJoinArcStep / 2) of the rim.
          dim += light < 100.0f * kind.scale * gui::feather::coverage(d / kind.unit / 0.92f, kind.edge) - 0.01f;
          doubled += light > 200.0f * kind.scale + 0.01f;
        }
      EXPECT_EQ(beyond, 0) << kind.what << " " << degrees;
      EXPECT_EQ(dim, 0) << kind.what << " " << degrees;
      EXPECT_EQ(doubled, 0) << kind.what << " " << degrees;
    }
  }
}

TEST(Tessellator, ColourChangingAlongASymmetricPathStaysSymmetric) {
  // Bright in the middle and dark at the ends, like the meter's line: both
  // halves alike on each side of the stroke, fading toward the ends.
  const ImVec2 pts[] = {ImVec2(0, 10), ImVec2(100, 10), ImVec2(200, 10)};
  auto color = [](const gui::Rect&, ImVec2 p) {
    return IM_COL32(static_cast<int>(200 - std::fabs(p.x - 100) * 2), 0, 0, 0);
  };
  gui::StrokeOptions opt;  // 1 wide, 1 pixel of feather: no core
  const auto mesh = gui::tessellate_stroke(pts, color, opt);
  float previous = 1e9f;
  for (float x : {95.0f, 80.0f, 50.0f, 20.0f, 5.0f}) {
    float across = 0.0f;
    for (float d : {-0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f}) {
      const float left = red_at(mesh, ImVec2(x, 10 + d));
      EXPECT_GE(left, 0.0f) << x << " " << d;
      EXPECT_NEAR(left, red_at(mesh, ImVec2(200 - x, 10 + d)), 1e-3f) << x << " " << d;
      across += left;
    }
    EXPECT_LT(across, previous) << x;
    previous = across;
  }
}

TEST(Tessellator, ThinStrokeScalesColourAndCornerKeepsWidth) {
  const ImVec2 corner[] = {ImVec2(0, 0), ImVec2(10, 0), ImVec2(10, 10)};
  gui::StrokeOptions opt;
  opt.width = 0.5f;
  opt.feather_px = 1.0f;
  auto mesh = gui::tessellate_stroke(corner, [](const gui::Rect&, ImVec2) { return IM_COL32(200, 100, 50, 255); }, opt);
  // No core: the colour scaled by width / feather, the coverage a ramp from
  // the path to the edges 1 feather away.
  ASSERT_EQ(mesh.vertices.size(), 6u);
  ASSERT_EQ(mesh.indices.size(), 2u * 6u);
  for (const ImDrawVert& v : mesh.vertices) {
    EXPECT_EQ(v.col, IM_COL32(100, 50, 25, 128));
    EXPECT_FLOAT_EQ(std::fabs(v.uv.x), 1.0f);
    EXPECT_FLOAT_EQ(v.uv.y, 1.0f);
  }
  // The feather reaches 1 point out on both sides.
  EXPECT_FLOAT_EQ(mesh.vertices[0].pos.y, -1.0f);
  EXPECT_FLOAT_EQ(mesh.vertices[1].pos.y, 1.0f);
  EXPECT_NEAR(red_at(mesh, ImVec2(5, 0)), 100.0f, 0.01f);
  EXPECT_NEAR(red_at(mesh, ImVec2(5, 0.5f)), 50.0f, 0.01f);
  // The corner's miter keeps the edge 1 point from both segments: (11, -1).
  EXPECT_NEAR(mesh.vertices[2].pos.x, 11.0f, 1e-5);
  EXPECT_NEAR(mesh.vertices[2].pos.y, -1.0f, 1e-5);
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const ImVec2 a = mesh.vertices[mesh.indices[t]].pos, b = mesh.vertices[mesh.indices[t + 1]].pos,
                 c = mesh.vertices[mesh.indices[t + 2]].pos;
    EXPECT_GT(std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)), 1e-3f) << "triangle " << t / 3;
  }
}

TEST(Simplify, LeavesOutOnlyPointsTheRestPassWithinTheTolerance) {
  struct Case {
    const char* what;
    std::vector<ImVec2> in;
    std::vector<size_t> kept;  // indices into `in`
  };
  const auto level = [](int n, float y) {
    std::vector<ImVec2> v;
    for (int i = 0; i < n; ++i) v.emplace_back(static_cast<float>(i), y);
    return v;
  };
  std::vector<ImVec2> turn = level(6, 5.0f);  // level, then up a column
  for (int i = 1; i <= 5; ++i) turn.emplace_back(5.0f, 5.0f - static_cast<float>(i));
  std::vector<ImVec2> back = level(5, 0.0f);  // level, then back the same way
  for (int i = 3; i >= 0; --i) back.emplace_back(static_cast<float>(i), 0.0f);
  std::vector<ImVec2> bump = level(7, 0.0f);
  bump[3].y = 0.5f;
  std::vector<ImVec2> slight = level(7, 0.0f);  // within the tolerance
  slight[3].y = 0.03f;
  const std::vector<ImVec2> same(3, ImVec2(2, 2));
  const Case cases[] = {
      {"level run", level(10, 3.0f), {0, 9}},
      {"two points", level(2, 3.0f), {0, 1}},
      {"level then upright", turn, {0, 5, 10}},
      {"a turn back keeps its neighbours", back, {0, 3, 4, 5, 8}},
      {"a bump stays", bump, {0, 2, 3, 4, 6}},
      {"a slighter one goes", slight, {0, 6}},
      {"a step within the tolerance but steep stays",
       {ImVec2(0, 0), ImVec2(1, 0), ImVec2(1.01f, 0.02f), ImVec2(2, 0.02f), ImVec2(3, 0.02f)},
       {0, 1, 2, 4}},
      {"at most 31 left out in a row", level(100, 0.0f), {0, 32, 64, 96, 99}},
      {"one point over and over", same, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<ImVec2> out;
    gui::simplify_polyline(c.in, 0.05f, 0.1f, out);
    std::vector<ImVec2> want;
    for (size_t i : c.kept) want.push_back(c.in[i]);
    ASSERT_EQ(out.size(), want.size()) << c.what;
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(out[i].x == want[i].x && out[i].y == want[i].y) << c.what << " point " << i;
  }
}

TEST(Simplify, AFinelySampledCurveKeepsFewerPointsAndStaysWithinTheTolerance) {
  // A scope-like trace: a sine a pixel apart across 1000 pixels.
  std::vector<ImVec2> sine;
  for (int i = 0; i < 1024; ++i)
    sine.emplace_back(static_cast<float>(i), 200.0f + 170.0f * std::sin(static_cast<float>(i) * 0.0576f));
  const float tolerance = 1.0f / 32.0f;
  std::vector<ImVec2> out;
  gui::simplify_polyline(sine, tolerance, 0.05f, out);
  EXPECT_LT(out.size(), sine.size() * 3 / 4);
  // Every point lies within the tolerance of the segment of the kept ones
  // that spans it.
  size_t seg = 0;
  for (const ImVec2 p : sine) {
    while (seg + 2 < out.size() && p.x > out[seg + 1].x) ++seg;
    const ImVec2 a = out[seg], b = out[seg + 1];
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float d = std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / std::sqrt(dx * dx + dy * dy);
    EXPECT_LE(d, tolerance * 1.001f) << p.x;
  }
}

TEST(Tessellator, DegenerateInputs) {
  auto c = [](const gui::Rect&, ImVec2) { return IM_COL32_WHITE; };
  gui::StrokeOptions opt;
  EXPECT_TRUE(gui::tessellate_stroke(std::span<const ImVec2>(), c, opt).vertices.empty());
  const ImVec2 one[] = {ImVec2(1, 1)};
  EXPECT_TRUE(gui::tessellate_stroke(one, c, opt).indices.empty());
  const ImVec2 same[] = {ImVec2(1, 1), ImVec2(1, 1)};
  for (const auto& v : gui::tessellate_stroke(same, c, opt).vertices) {
    EXPECT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
  }
  const ImVec2 tri[] = {ImVec2(0, 0), ImVec2(10, 0), ImVec2(0, 10)};
  opt.closed = true;
  // Three quads; the two turns of 135 degrees are joined round, in three
  // triangles each, the right angle mitered.
  EXPECT_EQ(gui::tessellate_stroke(tri, c, opt).indices.size(), 3u * 6u + 2u * 3u * 3u);
}

TEST(Painter, DrawStrokeBracketsVerticesWithThePremultipliedMarkerOnTheFeatherTexture) {
  gui::HeadlessGui g;
  g.step([](gui::FrameRequests&) {
    const ImVec2 pts[] = {ImVec2(10, 10), ImVec2(100, 10)};
    gui::draw_stroke(ImGui::GetBackgroundDrawList(), pts,
                     [](const gui::Rect&, ImVec2) { return IM_COL32(50, 50, 50, 0); }, {});
  });
  ImDrawData* d = g.draw_data();
  ASSERT_GE(d->CmdListsCount, 1);
  const ImDrawList* bg = nullptr;
  for (int i = 0; i < d->CmdListsCount; ++i)
    for (const ImDrawCmd& c : d->CmdLists[i]->CmdBuffer)
      if (c.UserCallback == gui::premultiplied_marker) bg = d->CmdLists[i];
  ASSERT_NE(bg, nullptr);
  std::vector<int> kinds;  // 1 on, 0 off, 2 drawing
  for (const ImDrawCmd& c : bg->CmdBuffer) {
    if (c.UserCallback == gui::premultiplied_marker) {
      kinds.push_back(c.UserCallbackData ? 1 : 0);
    } else if (c.ElemCount > 0) {
      kinds.push_back(2);
      EXPECT_EQ(c.GetTexID(), gui::kFeatherTexture);
    }
  }
  EXPECT_EQ(kinds, (std::vector<int>{1, 2, 0}));
  bool additive = false;
  for (const ImDrawVert& v : bg->VtxBuffer) additive |= v.col == IM_COL32(50, 50, 50, 0);
  EXPECT_TRUE(additive);
}

TEST(Painter, LongStrokeIsSplitIntoCommandsOf16BitIndicesWithEveryTriangleKept) {
  // With and without a core: 80000 vertices, more than 16-bit indices reach
  // in one command.
  for (const float width : {3.0f, 1.0f}) {
    std::vector<ImVec2> pts;
    for (int i = 0; i < 40000; ++i) pts.emplace_back(static_cast<float>(i % 700), 100.0f + static_cast<float>(i / 700));
    gui::StrokeOptions opt;
    opt.width = width;
    auto colour = [](const gui::Rect&, ImVec2) { return IM_COL32(20, 40, 60, 0); };
    const gui::StrokeMesh mesh = gui::tessellate_stroke(pts, colour, opt);
    ASSERT_GT(mesh.vertices.size(), 65536u);
    gui::HeadlessGui g;
    const ImDrawList* list = nullptr;
    g.step([&](gui::FrameRequests&) {
      ImDrawList* bg = ImGui::GetBackgroundDrawList();
      gui::draw_stroke(bg, pts, colour, opt);
      list = bg;
    });
    // The vertices of the triangles as the renderer reads them, in order.
    std::vector<ImVec2> drawn;
    for (const ImDrawCmd& c : list->CmdBuffer) {
      if (c.UserCallback) continue;
      for (unsigned i = 0; i < c.ElemCount; ++i) {
        const unsigned v = c.VtxOffset + list->IdxBuffer[static_cast<int>(c.IdxOffset + i)];
        ASSERT_LT(v, static_cast<unsigned>(list->VtxBuffer.Size));
        drawn.push_back(list->VtxBuffer[static_cast<int>(v)].pos);
      }
    }
    ASSERT_EQ(drawn.size(), mesh.indices.size()) << width;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const ImVec2 want = mesh.vertices[mesh.indices[i]].pos;
      ASSERT_TRUE(drawn[i].x == want.x && drawn[i].y == want.y) << width << " index " << i;
    }
  }
}

}  // namespace
