#pragma once
// The upper half of the tuner display: note label, frequency label and the
// cents meter, laid out in the current ImGui column, centred horizontally.

#include <optional>

namespace varnel::app {

// Draws the note and meter part of the display for one frame. `view_shown`
// halves the base size to leave room for a view below. Returns the height
// the part took.
void pitch_note_and_meter_ui(std::optional<float> pitch, float reference_hz, bool view_shown,
                             bool dark_visuals);

}  // namespace varnel::app
