/*
 * Draws the analysis result: its label, if any, centred on one line, then a plot with one line per
 * series, shown only when there are series and reset to the unit square each frame before the
 * lines are added.
 */
#include "app/analysis_view.h"

#include <imgui.h>

#include "app/centred_item.h"

namespace varnel::app {

void analysis_plot_ui(platform::gui::Plot& plot, const pipeline::AnalysisResult& result) {
  // Every frame: undoes whatever the previous frame's bounds were.
  plot.set_bounds(0.0, 1.0, 0.0, 1.0);
  for (const pipeline::Series& s : result.series) plot.line(s.name, s.points);
}

void analysis_view_ui(const pipeline::AnalysisResult& result) {
  if (!result.label.empty()) {
    centre_next_item(ImGui::CalcTextSize(result.label.c_str()).x);
    ImGui::TextUnformatted(result.label.c_str());
  }
  // With no series the plot is left out entirely, so a label can show alone.
  if (result.series.empty()) return;
  platform::gui::plot_ui(kAnalysisPlotId, [&](platform::gui::Plot& plot) { analysis_plot_ui(plot, result); });
}

}  // namespace varnel::app
