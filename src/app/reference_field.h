#pragma once
// The reference frequency's draggable field. ImGui's own drag widget prints
// and reads its value through printf formats; this one is built on the same
// drag behaviour but shows frequency_hz_formatter's text and accepts exactly
// what frequency_hz_parser accepts.

namespace varnel::app {

// Drag speed of the field: one hertz per point of pointer movement.
inline constexpr float REFERENCE_DRAG_SPEED = 1.0f;

// Draws the field under `str_id` (shown text only, no label) on a 32-bit
// value it edits as a double. A value outside 100..1000 is clamped and written
// back when drawn; every drag and every edited text that gives a value is
// clamped and written back at once. Returns true when the value changed.
bool reference_field(const char* str_id, float& reference_hz);

}  // namespace varnel::app
