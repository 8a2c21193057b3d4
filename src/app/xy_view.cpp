#include "app/xy_view.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/window/gui.h"
#include "platform/gui/draw/stroke_image.h"
#include "platform/numeric/saturating.h"

namespace varnel::app {

float smoothstep_fade(float fade) {
  if (fade <= 0.0f) return 0.0f;
  if (fade >= 0.999999f) return 1.0f;
  return 3.0f * fade * fade - 2.0f * fade * fade * fade;
}

TraceSpan xy_span(float frequency, std::uint64_t position, float sample_rate, std::size_t sample_count) {
  const double rate = sample_rate;
  const double period = 1.0 / static_cast<double>(frequency);
  const double t = static_cast<double>(position) / rate;
  const double phase = (period - std::fmod(t, period)) * rate;
  const std::uint64_t start = platform::saturating_cast<std::uint64_t>(phase);
  return trace_span(start, phase - std::trunc(phase), sample_count);
}

float xy_brightness(float fade, float frequency) {
  const float u0 = std::clamp(smoothstep_fade(fade), 0.0f, 1.0f);
  const float b = u0 * 100.0f / frequency;
  return b > 0.0f ? std::min(b, 1.0f) : 0.0f;  // NaN at 0 Hz unfaded: dark
}

Rgba8 xy_color(const std::array<float, 3>& linear, float brightness) {
  return Rgba8{srgb_u8_from_linear(linear[0] * brightness), srgb_u8_from_linear(linear[1] * brightness),
               srgb_u8_from_linear(linear[2] * brightness), 0};
}

std::vector<ImVec2> xy_points(const ScopeState& state, std::span<const float> samples, std::uint64_t position,
                              float sample_rate, const ViewRect& rect) {
  std::vector<ImVec2> points;
  // Without a scale (silence so far) there is no height to draw at.
  if (!(state.peak > 0.0f)) return points;
  const TraceSpan span = xy_span(state.frequency, position, sample_rate, samples.size());
  const float u0 = std::clamp(smoothstep_fade(state.fade), 0.0f, 1.0f);
  const float u = (9.0f + u0) * 0.1f;  // 90 % to 100 % of the full size
  const float cx = (rect.min.x + rect.max.x) * 0.5f, cy = (rect.min.y + rect.max.y) * 0.5f;
  const float step = 6.2831855f / sample_rate * state.frequency;
  points.reserve(span.count);
  for (std::size_t i = 0; i < span.count; ++i) {
    points.emplace_back(cx + std::sin(step * (static_cast<float>(i) - span.frac)) * 0.2f * rect.width() * u,
                        cy + samples[span.start + i] * (u / state.peak) * 0.5f * rect.height());
  }
  return points;
}

namespace {

ImU32 to_imgui(Rgba8 c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// The thin line with a wide feather spreads into a soft halo; the plain
// line on it has the ordinary one-pixel feathering. Our own tessellator (the
// toolkit's feathers only the alpha, which leaves an additive colour
// unfaded), both passes through one image where the driver rasterises in
// software: ten overlapping turns of a wide halo are costly triangles there.
void draw_figure(ImDrawList* draw, std::span<const ImVec2> points, Rgba8 halo, Rgba8 plain) {
  namespace gui = platform::gui;
  const gui::ContextData* data = gui::context_data();
  gui::StrokeOptions options;
  options.width = kXyLineWidth;
  options.pixels_per_point = data ? data->pixels_per_point : 1.0f;
  gui::AdditiveStroke passes[2];
  size_t count = 0;
  // A colour without light draws nothing.
  if (halo != Rgba8{}) {
    options.feather_px = kXyHaloFeatherPx;
    passes[count++] = {points, to_imgui(halo), options};
  }
  if (plain != Rgba8{}) {
    options.feather_px = kXyPlainFeatherPx;
    passes[count++] = {points, to_imgui(plain), options};
  }
  if (count > 0) gui::draw_additive_strokes_as_cached_image(draw, {passes, count}, ImGui::GetID(kXyStateId));
}

}  // namespace

void xy_view_ui(const pipeline::WaveformSnapshot& snapshot, std::optional<float> target) {
  ScopeState state = load_scope_state(kXyStateId);
  update_scope_state(state, target, snapshot.samples);
  store_scope_state(kXyStateId, state);
  const ViewRect rect = take_view_rect();

  const std::vector<ImVec2> points =
      xy_points(state, snapshot.samples, snapshot.position, snapshot.sample_rate, rect);
  if (points.size() < 2) return;
  const float b = xy_brightness(state.fade, state.frequency);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(rect.min, rect.max, true);
  draw_figure(draw, points, xy_color(kXyHaloLinear, b), xy_color(kXyPlainLinear, b));
  draw->PopClipRect();
}

}  // namespace varnel::app
