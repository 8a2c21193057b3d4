#pragma once
// The small state the two signal views keep across frames: how far the
// figure has faded in, the frequency of the last note shown, and the
// display scale. One record per view, kept in the toolkit's per-window state
// memory, created with zeros and never saved.

#include <cstdint>
#include <optional>
#include <span>

#include <imgui.h>

namespace varnel::app {

struct ScopeState {
  float fade = 0.0f;       // 0..1
  float frequency = 0.0f;  // Hz, of the last note shown
  float peak = 0.0f;       // 1.5 x the largest absolute sample, fast attack, slow release
};

// One frame with a snapshot: `target` is the shown note's frequency, absent
// without a pitch.
void update_scope_state(ScopeState& state, std::optional<float> target, std::span<const float> samples);

// Where the view's drawing starts in the snapshot: `start` samples in, the
// fractional part of the start point `frac`, and `count` samples drawn.
struct TraceSpan {
  std::size_t start = 0;
  std::size_t count = 0;
  float frac = 0.0f;
};
inline constexpr std::size_t kMaxTracePoints = 1024;

// The samples from `start` on, at most kMaxTracePoints, that the snapshot holds.
TraceSpan trace_span(std::uint64_t start, double frac, std::size_t sample_count);

// Fixed ids of the two records in the window's state storage.
inline constexpr const char* kScopeStateId = "varnel_scope_view_state";
inline constexpr const char* kXyStateId = "varnel_xy_view_state";

// The record `id` of the current window (zeros on first use), and back.
ScopeState load_scope_state(const char* id);
void store_scope_state(const char* id, const ScopeState& state);

// The space still available below the meter, taken as one item.
struct ViewRect {
  ImVec2 min, max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
};
ViewRect take_view_rect();

}  // namespace varnel::app
