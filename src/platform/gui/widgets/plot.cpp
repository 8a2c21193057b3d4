/*
 * Draws a line plot with ImGui: plot_ui reserves the area, hands a Plot to the caller's build
 * function, then adds the legend, mouse read-out, background and grid. Plot maps between plot and
 * screen coordinates through its bounds and its screen rectangle. line() thins each polyline to a
 * few points per physical pixel column before stroking it.
 */
#include "platform/gui/widgets/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gui/widgets/context.h"
#include "platform/gui/draw/painter.h"

namespace varnel::platform::gui {

namespace {

constexpr float kLegendOuterPadding = 10.0f;  // from the plot's corner
constexpr float kLegendInnerPadding = 5.0f;
constexpr float kLegendBackgroundAlpha = 0.75f;
constexpr float kGridAlpha = 0.25f;
constexpr float kReadoutPadding = 5.0f;
constexpr int kGridDivisions = 10;  // at most, per axis

// The largest "nice" step (1, 2 or 5 times a power of ten) that divides
// `range` into at most kGridDivisions parts.
double grid_step(double range) {
  // A zero, negative, NaN or infinite range gives step 0, which draw_grid takes as no grid at all.
  if (!(range > 0) || !std::isfinite(range)) return 0;
  const double raw = range / kGridDivisions;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // The first multiple not below raw wins: range 3 gives raw 0.3, power 0.1 and step 0.5. The 1e-9
  // slack lets an exact nice value match despite rounding in log10 and pow, so range 20 gives raw
  // 2 and step 2.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw * (1 - 1e-9)) return m * power;
  }
  return 10 * power;
}

ImU32 with_alpha_scaled(ImGuiCol idx, float k) {
  ImVec4 c = ImGui::GetStyleColorVec4(idx);
  c.w *= k;
  return ImGui::ColorConvertFloat4ToU32(c);
}

// A column index that stays defined for any coordinate.
long long column_of(float x, float pixels_per_point) {
  const float c = std::floor(x * pixels_per_point);
  // Clamped before the cast so a huge or infinite x cannot overflow long long; NaN fails this test
  // and lands at the low end.
  if (!(c > -1e9f)) return -1000000000LL;
  if (c > 1e9f) return 1000000000LL;
  return static_cast<long long>(c);
}

void draw_grid(ImDrawList* draw, const Plot& plot) {
  const ImU32 colour = with_alpha_scaled(ImGuiCol_Text, kGridAlpha);
  const auto lines = [&](double lo, double hi, auto&& draw_at) {
    const double step = grid_step(hi - lo);
    if (step <= 0) return;
    // Counted as whole steps: adding a step to a value it is below half an
    // ulp of would never get on.
    const double first = std::ceil(lo / step), last = std::floor(hi / step + 1e-9);
    // For bounds 0.05 to 0.95 the step is 0.1, first is 1 and last is 9, so lines fall at 0.1
    // through 0.9. An empty or NaN interval stops here.
    if (!(last >= first)) return;
    const int count = static_cast<int>(std::min(last - first, double(kGridDivisions)));
    for (int i = 0; i <= count; ++i) draw_at((first + i) * step);
  };
  lines(plot.x_min(), plot.x_max(), [&](double x) {
    const float sx = plot.to_screen(x, 0).x;
    draw->AddLine(ImVec2(sx, plot.min().y), ImVec2(sx, plot.max().y), colour);
  });
  lines(plot.y_min(), plot.y_max(), [&](double y) {
    const float sy = plot.to_screen(0, y).y;
    draw->AddLine(ImVec2(plot.min().x, sy), ImVec2(plot.max().x, sy), colour);
  });
}

void draw_legend(ImDrawList* draw, const Plot& plot) {
  if (plot.legend().empty()) return;
  // A sorted copy for display only; legend_ keeps drawing order, which is what set each line's
  // colour.
  const std::vector<Plot::LegendEntry> entries = sorted_legend(plot.legend());
  const float line = ImGui::GetTextLineHeight();
  const float swatch = line;
  float text_width = 0;
  for (const auto& e : entries) text_width = std::max(text_width, ImGui::CalcTextSize(e.name.c_str()).x);
  const ImVec2 size(2 * kLegendInnerPadding + swatch + kLegendInnerPadding + text_width,
                    2 * kLegendInnerPadding + line * static_cast<float>(entries.size()));
  const ImVec2 max(plot.max().x - kLegendOuterPadding, plot.min().y + kLegendOuterPadding + size.y);
  const ImVec2 min(max.x - size.x, plot.min().y + kLegendOuterPadding);
  draw->AddRectFilled(min, max, with_alpha_scaled(ImGuiCol_FrameBg, kLegendBackgroundAlpha));
  draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border));
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text);
  float y = min.y + kLegendInnerPadding;
  for (const auto& e : entries) {
    const float x = min.x + kLegendInnerPadding;
    const float inset = line * 0.15f;
    draw->AddRectFilled(ImVec2(x + inset, y + inset), ImVec2(x + swatch - inset, y + line - inset), e.color);
    draw->AddText(ImVec2(x + swatch + kLegendInnerPadding, y), text, e.name.c_str());
    y += line;
  }
}

void draw_readout(ImDrawList* draw, const Plot& plot, ImVec2 mouse) {
  const auto [x, y] = plot.to_plot(mouse);
  char text[64];
  std::snprintf(text, sizeof text, "%.3f, %.3f", x, y);
  const ImVec2 size = ImGui::CalcTextSize(text);
  draw->AddText(ImVec2(plot.max().x - kReadoutPadding - size.x, plot.max().y - kReadoutPadding - size.y),
                ImGui::GetColorU32(ImGuiCol_Text), text);
}

}  // namespace

ImU32 plot_line_color(std::size_t k) {
  // The hue is the fractional part of k times the golden-ratio fraction: k=0 gives 0, k=1 gives
  // 0.618, k=2 gives 0.236 and k=3 gives 0.854.
  const double step = static_cast<double>(k) * 0.618034;
  const float hue = static_cast<float>(step - std::floor(step));
  float r = 0, g = 0, b = 0;
  ImGui::ColorConvertHSVtoRGB(hue, 0.85f, 0.5f, r, g, b);
  return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, 1.0f));
}

void reduce_to_pixel_columns(std::span<const ImVec2> points, float pixels_per_point,
                             std::vector<ImVec2>& out) {
  out.clear();
  size_t i = 0;
  while (i < points.size()) {
    const long long column = column_of(points[i].x, pixels_per_point);
    const size_t first = i;
    size_t low = i, high = i;
    // A run is consecutive points in one column, so a column the line comes back to later starts a
    // new run.
    for (++i; i < points.size() && column_of(points[i].x, pixels_per_point) == column; ++i) {
      if (points[i].y < points[low].y) low = i;
      if (points[i].y > points[high].y) high = i;
    }
    const size_t last = i - 1;
    const size_t a = std::min(low, high), b = std::max(low, high);
    // Repeated indices are emitted once. A column with y 5, 1, 9, 3 keeps all four points. A
    // column with y 1, 9 keeps just its two, because first is also low and last is also high.
    out.push_back(points[first]);
    if (a != first) out.push_back(points[a]);
    if (b != a && b != first) out.push_back(points[b]);
    if (last != b && last != first) out.push_back(points[last]);
  }
}

std::vector<Plot::LegendEntry> sorted_legend(std::vector<Plot::LegendEntry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Plot::LegendEntry& a, const Plot::LegendEntry& b) { return a.name < b.name; });
  return entries;
}

Plot::Plot(ImDrawList* draw, ImVec2 min, ImVec2 max, float pixels_per_point)
    : draw_(draw), min_(min), max_(max), pixels_per_point_(pixels_per_point) {}

void Plot::set_bounds(double x_min, double x_max, double y_min, double y_max) {
  x_min_ = x_min, x_max_ = x_max, y_min_ = y_min, y_max_ = y_max;
}

namespace {
// Where `v` lies between `lo` and `hi`, 0 to 1; the middle when they are one.
double fraction(double v, double lo, double hi) { return hi != lo ? (v - lo) / (hi - lo) : 0.5; }
}  // namespace

ImVec2 Plot::to_screen(double x, double y) const {
  // fraction gives 0.5 when the bounds are equal, so a degenerate axis puts every point at the
  // rectangle's centre.
  const double sx = min_.x + fraction(x, x_min_, x_max_) * (max_.x - min_.x);
  const double sy = max_.y - fraction(y, y_min_, y_max_) * (max_.y - min_.y);  // y up
  return ImVec2(static_cast<float>(sx), static_cast<float>(sy));
}

std::pair<double, double> Plot::to_plot(ImVec2 p) const {
  // The inverse of to_screen: y is mirrored within the rectangle first, so the bottom edge maps to
  // y_min_ and the top edge to y_max_.
  return {x_min_ + fraction(p.x, min_.x, max_.x) * (x_max_ - x_min_),
          y_min_ + fraction(max_.y - p.y + min_.y, min_.y, max_.y) * (y_max_ - y_min_)};
}

void Plot::line(std::string_view name, std::span<const std::pair<float, float>> points) {
  if (points.empty()) return;
  // The colour index is the legend's length before this entry, so the k-th non-empty line of a
  // frame gets plot_line_color(k). An empty line returns above and shifts nothing.
  const ImU32 colour = plot_line_color(legend_.size());
  legend_.push_back({std::string(name), colour});
  screen_.clear();
  screen_.reserve(points.size());
  for (const auto& [x, y] : points) screen_.push_back(to_screen(x, y));
  reduce_to_pixel_columns(screen_, pixels_per_point_, reduced_);
  draw_stroke(draw_, reduced_, colour, kPlotLineWidth);
}

void plot_ui(const char* id, const std::function<void(Plot&)>& build) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 size(std::max(avail.x, kPlotMinSize.x), std::max(avail.y, kPlotMinSize.y));
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 max(min.x + size.x, min.y + size.y);
  // The plot owns the mouse over it, so a drag there moves nothing else.
  ImGui::InvisibleButton(id, size);
  const bool hovered = ImGui::IsItemHovered();
  // The button is submitted before this return, so layout and the id stay the same whether or not
  // the plot is drawn.
  if (!ImGui::IsItemVisible()) return;

  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ContextData* data = context_data();
  Plot plot(draw, min, max, data ? data->pixels_per_point : 1.0f);
  draw->PushClipRect(min, max, true);
  // The grid goes under the lines but depends on the bounds the build sets.
  ImDrawListSplitter layers;
  // Channel 1 takes the lines, legend and read-out. Channel 0, filled afterwards with the
  // background and grid, is drawn first when Merge joins them.
  layers.Split(draw, 2);
  layers.SetCurrentChannel(draw, 1);
  build(plot);
  draw_legend(draw, plot);
  if (hovered) draw_readout(draw, plot, ImGui::GetIO().MousePos);
  layers.SetCurrentChannel(draw, 0);
  // Under apply_dark_style FrameBg is fully transparent, so there this rectangle lets the panel
  // behind show through.
  draw->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg));
  draw_grid(draw, plot);
  layers.Merge(draw);
  draw->PopClipRect();
}

}  // namespace varnel::platform::gui
