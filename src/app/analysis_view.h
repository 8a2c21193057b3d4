#pragma once
// The analysis view: the analysis text line and the analysis curves in a
// plot over 0..1 on both axes.

#include "pipeline/analysis_result.h"
#include "platform/gui/widgets/plot.h"

namespace varnel::app {

inline constexpr const char* kAnalysisPlotId = "##varnel_analysis_plot";

// The plot's contents for one frame: the bounds, then one line per series
// in list order.
void analysis_plot_ui(platform::gui::Plot& plot, const pipeline::AnalysisResult& result);

// The label when there is one, then the plot when there are series.
void analysis_view_ui(const pipeline::AnalysisResult& result);

}  // namespace varnel::app
