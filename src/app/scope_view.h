#pragma once
// The scope view: the signal's trace, its start locked to the period of the
// current note so that a tone at the note's frequency stands still.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

#include "app/scope_state.h"
#include "pipeline/analysis_result.h"

namespace varnel::app {

inline constexpr ImU32 kScopeTraceColor = IM_COL32(173, 216, 230, 255);
inline constexpr float kScopeTraceWidth = 1.5f;

// The part of a snapshot of `sample_count` samples the trace shows, in
// 32-bit floats; nothing below 1 Hz.
TraceSpan scope_span(float frequency, std::uint64_t position, float sample_rate, std::size_t sample_count);

// The trace's points across `rect`; empty when nothing is drawn.
std::vector<ImVec2> scope_points(const ScopeState& state, std::span<const float> samples,
                                 std::uint64_t position, float sample_rate, const ViewRect& rect);

// Takes the space below the meter, updates the view's state and draws the
// trace. `target` is the shown note's frequency, absent without a pitch.
void scope_view_ui(const pipeline::WaveformSnapshot& snapshot, std::optional<float> target);

}  // namespace varnel::app
