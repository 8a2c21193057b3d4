#pragma once
// The XY view: a sine at the note's frequency (across) against the signal
// (up and down), with a soft halo, fading in and out with the note.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <imgui.h>

#include "app/colors.h"
#include "app/scope_state.h"
#include "pipeline/analysis_result.h"

namespace varnel::app {

// Linear-light colours at full brightness; sRGB (45, 90, 120) and (30, 60, 80).
inline constexpr std::array<float, 3> kXyHaloLinear{0.026241222f, 0.102241725f, 0.18782076f};
inline constexpr std::array<float, 3> kXyPlainLinear{0.012983031f, 0.045186203f, 0.08021983f};
inline constexpr float kXyLineWidth = 1.0f;
inline constexpr float kXyHaloFeatherPx = 10.0f;
inline constexpr float kXyPlainFeatherPx = 1.0f;

// 0 at no fade, 1 from 0.999999 on, a smooth S between.
float smoothstep_fade(float fade);

// The part of the snapshot drawn, in 64-bit floats: an infinite phase
// (frequency 0) draws nothing.
TraceSpan xy_span(float frequency, std::uint64_t position, float sample_rate, std::size_t sample_count);

// Full at 100 Hz and below, dimmer for higher notes, zero when faded out.
float xy_brightness(float fade, float frequency);

// An additive colour: the linear triple times `brightness`, sRGB-encoded.
Rgba8 xy_color(const std::array<float, 3>& linear, float brightness);

// The figure's points in `rect`; empty when nothing is drawn.
std::vector<ImVec2> xy_points(const ScopeState& state, std::span<const float> samples, std::uint64_t position,
                              float sample_rate, const ViewRect& rect);

// Updates the view's state, takes the space below the meter and draws the
// figure. `target` is the shown note's frequency, absent without a pitch.
void xy_view_ui(const pipeline::WaveformSnapshot& snapshot, std::optional<float> target);

}  // namespace varnel::app
