#pragma once
// A small line plot: fixed bounds set by the caller every frame, hidden axes,
// a grid, named lines in an automatic palette, a legend in the top-right
// corner and a read-out of the plot coordinates under the mouse.
//
// Lines may hold many more points than the plot has pixels: each is drawn as
// its envelope per physical pixel column, which looks the same at screen
// resolution and bounds the cost of a frame by the plot's width.

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::platform::gui {

inline constexpr float kPlotLineWidth = 1.5f;
inline const ImVec2 kPlotMinSize{64.0f, 64.0f};

// The colour of the k-th line drawn in a frame, counting from 0: hues a
// golden-ratio step apart, so neighbours differ clearly.
ImU32 plot_line_color(std::size_t k);

// The polyline `points` (screen points) reduced to at most four points per
// physical pixel column: the column's first point, its lowest and highest
// (in the order they come) and its last. Consecutive columns stay joined as
// before, and each column spans the same heights, so the drawing is the same
// at screen resolution. `out` is cleared first.
void reduce_to_pixel_columns(std::span<const ImVec2> points, float pixels_per_point,
                             std::vector<ImVec2>& out);

// The drawing handle the build function of plot_ui gets.
class Plot {
 public:
  Plot(ImDrawList* draw, ImVec2 min, ImVec2 max, float pixels_per_point);

  // The plot coordinates at the left, right, bottom and top edges; 0..1 for
  // both until set.
  void set_bounds(double x_min, double x_max, double y_min, double y_max);

  // One named line through `points` (x, y) in plot coordinates. A line
  // without points is not drawn and takes no colour.
  void line(std::string_view name, std::span<const std::pair<float, float>> points);

  struct LegendEntry {
    std::string name;
    ImU32 color;
  };
  const std::vector<LegendEntry>& legend() const { return legend_; }

  // Screen position of plot coordinates, and back.
  ImVec2 to_screen(double x, double y) const;
  std::pair<double, double> to_plot(ImVec2 p) const;
  ImVec2 min() const { return min_; }
  ImVec2 max() const { return max_; }
  double x_min() const { return x_min_; }
  double x_max() const { return x_max_; }
  double y_min() const { return y_min_; }
  double y_max() const { return y_max_; }

 private:
  ImDrawList* draw_;
  ImVec2 min_, max_;
  float pixels_per_point_;
  double x_min_ = 0, x_max_ = 1, y_min_ = 0, y_max_ = 1;
  std::vector<LegendEntry> legend_;
  std::vector<ImVec2> screen_, reduced_;
};

// The legend's entries sorted by name.
std::vector<Plot::LegendEntry> sorted_legend(std::vector<Plot::LegendEntry> entries);

// A plot under the fixed id `id` filling the available size (at least
// kPlotMinSize). `build` is called once, while the plot is visible, to set
// the bounds and add the lines.
void plot_ui(const char* id, const std::function<void(Plot&)>& build);

}  // namespace varnel::platform::gui
