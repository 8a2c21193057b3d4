/*
 * Keeps each signal view's fade, note frequency and display scale across frames in the toolkit's
 * per-window state storage, under keys hashed from a fixed record id. A view loads its record,
 * steps it once per frame with update_scope_state and stores it back. trace_span and
 * take_view_rect turn a snapshot and the window's remaining space into what gets drawn.
 */
#include "app/scope_state.h"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

namespace varnel::app {

void update_scope_state(ScopeState& state, std::optional<float> target, std::span<const float> samples) {
  if (target) {
    state.frequency = *target;
    // Steps of 0.1 per frame, so a full fade in or out takes ten frames.
    state.fade = std::min(state.fade + 0.1f, 1.0f);
  } else {
    state.fade = std::max(state.fade - 0.1f, 0.0f);
  }
  float largest = 0.0f;
  for (float s : samples) largest = std::max(largest, std::abs(s));
  const float m = 1.5f * largest;
  // Jumps only when the new value exceeds 1.5 times the old peak, else moves a tenth of the way:
  // peak 1.0, m 1.2 gives 0.12 + 0.9 = 1.02.
  state.peak = m > 1.5f * state.peak ? m : 0.1f * m + 0.9f * state.peak;
}

TraceSpan trace_span(std::uint64_t start, double frac, std::size_t sample_count) {
  if (start >= sample_count) return {};
  const std::size_t first = static_cast<std::size_t>(start);
  // Capped by samples left and by kMaxTracePoints: start 100 of 600 gives 500, of 4096 gives 1024.
  return TraceSpan{first, std::min(kMaxTracePoints, sample_count - first), static_cast<float>(frac)};
}

namespace {
struct Keys {
  ImGuiID fade, frequency, peak;
};
Keys keys_of(const char* id) {
  const ImGuiID base = ImHashStr(id);
  // Seeding with the id's hash keeps the three keys apart per record; unset keys read back as 0.
  return {ImHashStr("fade", 0, base), ImHashStr("frequency", 0, base), ImHashStr("peak", 0, base)};
}
}  // namespace

ScopeState load_scope_state(const char* id) {
  const Keys k = keys_of(id);
  const ImGuiStorage* storage = ImGui::GetStateStorage();
  return ScopeState{storage->GetFloat(k.fade), storage->GetFloat(k.frequency), storage->GetFloat(k.peak)};
}

void store_scope_state(const char* id, const ScopeState& state) {
  const Keys k = keys_of(id);
  ImGuiStorage* storage = ImGui::GetStateStorage();
  storage->SetFloat(k.fade, state.fade);
  storage->SetFloat(k.frequency, state.frequency);
  storage->SetFloat(k.peak, state.peak);
}

ViewRect take_view_rect() {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Negative room is taken as zero, and Dummy claims the rectangle as one item.
  const ImVec2 size(std::max(avail.x, 0.0f), std::max(avail.y, 0.0f));
  ImGui::Dummy(size);
  return ViewRect{min, ImVec2(min.x + size.x, min.y + size.y)};
}

}  // namespace varnel::app
