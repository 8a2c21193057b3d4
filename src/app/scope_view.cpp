/*
 * Draws the scope trace: scope_view_ui claims the remaining rectangle, steps and stores the view's
 * ScopeState, then scope_points maps samples to points that are stroked inside a clip rectangle.
 * scope_span uses the snapshot's absolute position to start each frame at a period boundary of the
 * note.
 */
#include "app/scope_view.h"

#include <cmath>

#include "platform/gui/draw/painter.h"
#include "platform/numeric/saturating.h"

namespace varnel::app {

TraceSpan scope_span(float frequency, std::uint64_t position, float sample_rate, std::size_t sample_count) {
  // The negated test also rejects NaN.
  if (!(frequency >= 1.0f) || sample_count == 0) return {};
  const float period = 1.0f / frequency;
  const float t = static_cast<float>(position) / sample_rate;
  // Samples to the next period boundary: 100 Hz at 48000 Hz, position 1000, gives 480 − 40 = 440;
  // on a boundary it is a full period, not 0.
  const float start = (period - std::fmod(t, period)) * sample_rate;
  return trace_span(platform::saturating_cast<std::uint64_t>(start), start - std::floor(start), sample_count);
}

std::vector<ImVec2> scope_points(const ScopeState& state, std::span<const float> samples,
                                 std::uint64_t position, float sample_rate, const ViewRect& rect) {
  std::vector<ImVec2> points;
  // Without a scale (silence so far) there is no height to draw at.
  if (!(state.peak > 0.0f)) return points;
  const TraceSpan span = scope_span(state.frequency, position, sample_rate, samples.size());
  const float n = static_cast<float>(span.count);
  const float centre_y = (rect.min.y + rect.max.y) * 0.5f;
  points.reserve(span.count);
  for (std::size_t i = 0; i < span.count; ++i) {
    // Shifting by frac keeps the phase below one sample; a sample equal to peak lands half the
    // height from centre.
    points.emplace_back(rect.min.x + (static_cast<float>(i) - span.frac) * rect.width() / n,
                        centre_y + samples[span.start + i] * rect.height() / (2.0f * state.peak));
  }
  return points;
}

void scope_view_ui(const pipeline::WaveformSnapshot& snapshot, std::optional<float> target) {
  const ViewRect rect = take_view_rect();
  ScopeState state = load_scope_state(kScopeStateId);
  // Stored before drawing, so the fade advances even when nothing is drawn.
  update_scope_state(state, target, snapshot.samples);
  store_scope_state(kScopeStateId, state);

  const std::vector<ImVec2> points =
      scope_points(state, snapshot.samples, snapshot.position, snapshot.sample_rate, rect);
  if (points.size() < 2) return;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The frac shift can place the first point left of rect.min.x.
  draw->PushClipRect(rect.min, rect.max, true);
  platform::gui::draw_stroke(draw, points, kScopeTraceColor, kScopeTraceWidth);
  draw->PopClipRect();
}

}  // namespace varnel::app
