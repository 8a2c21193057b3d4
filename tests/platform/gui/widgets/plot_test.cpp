#include "platform/gui/widgets/plot.h"

#include <gtest/gtest.h>

#include "platform/gui/testing/headless.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace gui = varnel::platform::gui;

namespace {

TEST(PlotPalette, GoldenRatioHuesAtHalfValue) {
  const ImU32 expected[] = {IM_COL32(128, 19, 19, 255), IM_COL32(19, 51, 128, 255), IM_COL32(82, 128, 19, 255),
                            IM_COL32(128, 19, 114, 255), IM_COL32(19, 128, 109, 255)};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(gui::plot_line_color(k), expected[k]) << k;
}

// Heights per physical column: (lowest, highest).
std::map<long long, std::pair<float, float>> column_extremes(const std::vector<ImVec2>& points, float ppp) {
  std::map<long long, std::pair<float, float>> out;
  for (ImVec2 p : points) {
    const auto c = static_cast<long long>(std::floor(p.x * ppp));
    auto [it, fresh] = out.try_emplace(c, p.y, p.y);
    it->second.first = std::min(it->second.first, p.y);
    it->second.second = std::max(it->second.second, p.y);
  }
  return out;
}

TEST(PlotReduction, KeepsEveryColumnsExtremesInOrder) {
  // A noisy curve of 8193 points over 800 points of width, as the analysis
  // curves are, at one and two pixels per point.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-40.0f, 40.0f);
  std::vector<ImVec2> curve;
  for (int i = 0; i <= 8192; ++i) curve.emplace_back(10.0f + 800.0f * i / 8192.0f, 300.0f + noise(rng));
  // A vertical marker: two points in one column.
  const std::vector<ImVec2> marker = {ImVec2(400.5f, 600.0f), ImVec2(400.5f, 0.0f)};

  for (float ppp : {1.0f, 2.0f}) {
    for (const auto& input : {curve, marker}) {
      std::vector<ImVec2> out;
      gui::reduce_to_pixel_columns(input, ppp, out);
      const auto want = column_extremes(input, ppp);
      EXPECT_EQ(column_extremes(out, ppp), want) << ppp;
      EXPECT_LE(out.size(), 4 * want.size());
      EXPECT_EQ(out.front().x, input.front().x);
      EXPECT_EQ(out.back().y, input.back().y);
      // A subsequence of the input: the path between columns is unchanged.
      size_t j = 0;
      for (ImVec2 p : out) {
        while (j < input.size() && (input[j].x != p.x || input[j].y != p.y)) ++j;
        ASSERT_LT(j, input.size()) << "point out of order or invented";
        ++j;
      }
    }
  }
}

// Bounds that no caller sets today but nothing rules out: a range far below
// the ulp of its ends, an empty one. The grid still ends, with at most a
// line per tenth, and every point lands somewhere finite.
TEST(PlotGrid, EndsAndStaysFiniteForAnyBounds) {
  struct Case {
    double x0, x1, y0, y1;
  };
  const Case cases[] = {{1e17, 1e17 + 1, 0, 1}, {0, 0, 0, 1}, {0, 1, 5, 5}, {-1e300, 1e300, 1e-300, 2e-300}};
  gui::HeadlessGui g(ImVec2(400, 300));
  for (const Case& c : cases) {
    bool finite = true;
    g.step([&](gui::FrameRequests&) {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(400, 300));
      ImGui::Begin("plot", nullptr, ImGuiWindowFlags_NoDecoration);
      gui::plot_ui("##p", [&](gui::Plot& p) {
        p.set_bounds(c.x0, c.x1, c.y0, c.y1);
        const ImVec2 s = p.to_screen(c.x0, c.y1);
        const auto [x, y] = p.to_plot(ImVec2(10, 10));
        finite = std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(x) && std::isfinite(y);
      });
      ImGui::End();
    });
    EXPECT_TRUE(finite) << c.x0 << " " << c.x1 << " " << c.y0 << " " << c.y1;
    // Two sets of at most eleven grid lines, the frame and the read-out.
    int vertices = 0;
    for (int i = 0; i < g.draw_data()->CmdListsCount; ++i) vertices += g.draw_data()->CmdLists[i]->VtxBuffer.Size;
    EXPECT_LT(vertices, 2000) << c.x0 << " " << c.x1;
  }
}

}  // namespace
