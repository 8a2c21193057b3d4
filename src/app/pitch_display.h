#pragma once
// The upper half of the tuner display: note label, frequency label and the
// cents meter, laid out in the current ImGui column, centred horizontally.

#include <optional>

#include "app/note.h"
#include "pipeline/analysis_result.h"
#include "tuner/tuner.h"

namespace varnel::app {

// Draws the note and meter part of the display for one frame and returns the
// note shown, if any. `view_shown` halves the base size to leave room for a
// view below.
std::optional<Note> pitch_note_and_meter_ui(std::optional<float> pitch, float reference_hz, bool view_shown,
                                            bool dark_visuals);

// The note, frequency and meter from this frame's result against the tuner's
// reference, sized for the tuner's view, then the tuner's view below them.
void pitch_display_ui(const pipeline::AnalysisResult& result, const tuner::Tuner& tuner);

}  // namespace varnel::app
