/*
 * Checks the analysis view in a headless context. analysis_plot_ui replaces a plot's bounds with 0
 * to 1, skips empty series and gives each drawn curve the palette colour of its drawn position.
 * analysis_view_ui puts the label above a plot that fills the remaining space, keeps a least size
 * of 64 and draws nothing for an empty result.
 */
#include "app/analysis_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imgui_harness.h"

namespace varnel::app {
namespace {

namespace gui = platform::gui;

// Five named curves on the same three points, x from 0 to 1, with a label; both tests use them.
pipeline::AnalysisResult five_curves() {
  pipeline::AnalysisResult r;
  r.label = "decay 0.00 novelty 0.00 tonal 1.00";
  for (const char* name : {"Spectrum", "Processed Spectrum", "Harmonic Sum Max", "Harmonic Sum Max Sub",
                           "Harmonic Sum"}) {
    r.series.push_back({{{0.0f, 0.2f}, {0.5f, 0.8f}, {1.0f, 0.1f}}, name});
  }
  return r;
}

TEST(AnalysisView, PaletteInListOrderLegendByName) {
  pipeline::AnalysisResult result = five_curves();
  // An empty series in the middle draws nothing and takes no colour.
  result.series.insert(result.series.begin() + 2, pipeline::Series{{}, "Empty"});
  test::HeadlessImGui ui;
  std::vector<gui::Plot::LegendEntry> drawn;
  ui.step([&] {
    gui::Plot plot(ImGui::GetWindowDrawList(), ImVec2(0, 0), ImVec2(400, 300), 1.0f);
    plot.set_bounds(-5, 5, -5, 5);  // a zoom that the view undoes
    analysis_plot_ui(plot, result);
    EXPECT_EQ(plot.x_min(), 0.0);
    EXPECT_EQ(plot.y_max(), 1.0);
    drawn = plot.legend();
  });
  // Six series went in and five come out, because the empty one adds no legend entry.
  ASSERT_EQ(drawn.size(), 5u);
  EXPECT_EQ(drawn[0].name, "Spectrum");
  // Colours follow drawn order, not list order: Harmonic Sum Max sits at list index 3 but drawn
  // index 2, so it expects plot_line_color(2).
  for (size_t k = 0; k < drawn.size(); ++k) EXPECT_EQ(drawn[k].color, gui::plot_line_color(k)) << k;

  std::vector<std::string> names;
  for (const auto& e : gui::sorted_legend(drawn)) names.push_back(e.name);
  // Plain name order puts a name before any longer name it begins, so Harmonic Sum comes before
  // Harmonic Sum Max.
  EXPECT_EQ(names, (std::vector<std::string>{"Harmonic Sum", "Harmonic Sum Max", "Harmonic Sum Max Sub",
                                             "Processed Spectrum", "Spectrum"}));
}

TEST(AnalysisView, LabelThenAPlotFillingTheRest) {
  test::HeadlessImGui ui;
  const pipeline::AnalysisResult result = five_curves();
  EXPECT_NE(ui.frame_text([&] { analysis_view_ui(result); }).find("decay 0.00"), std::string::npos);
  ui.step([&] {
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float top = ImGui::GetCursorScreenPos().y;
    analysis_view_ui(result);
    EXPECT_EQ(ImGui::GetItemRectSize().x, avail.x);
    EXPECT_GT(ImGui::GetItemRectMin().y, top + ImGui::GetTextLineHeight() - 1.0f);  // below the label
    // The plot's bottom lands exactly on the bottom of the space that was available before the
    // call.
    EXPECT_EQ(ImGui::GetItemRectMax().y, top + avail.y);
    // In a small space the plot keeps its least size.
    ImGui::BeginChild("small", ImVec2(30, 30));
    analysis_view_ui(pipeline::AnalysisResult{.label = {}, .series = result.series, .pitch = {}});
    EXPECT_EQ(ImGui::GetItemRectSize().x, 64.0f);
    EXPECT_EQ(ImGui::GetItemRectSize().y, 64.0f);
    ImGui::EndChild();
  });
  // Nothing at all for a result published while the view was off.
  EXPECT_EQ(ui.frame_text([] { analysis_view_ui(pipeline::AnalysisResult{}); }), "");
}

}  // namespace
}  // namespace varnel::app
