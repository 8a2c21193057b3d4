#pragma once
// The nearest note of a measured pitch, and the texts and sizes of the tuner
// display that follow from it. Pure functions: they run and test without a
// window.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::app {

// Semitones up from the reference's own note, which is always "A".
inline constexpr std::array<std::string_view, 12> NOTE_NAMES = {
    "A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"};

// The note of one measured frequency; built every frame, never kept.
struct Note {
  std::string_view name;  // an entry of NOTE_NAMES
  float frequency = 0;    // measured pitch, Hz
  float target = 0;       // nearest equal-tempered note, Hz
  float cents = 0;        // deviation from target, in [-50, 50)
  std::uint8_t octave = 0;

  bool operator==(const Note&) const = default;
};

// The note shown for a detected pitch against the A4 reference; none when
// there is no pitch, or the pitch or the reference is not positive.
std::optional<Note> note_of(std::optional<float> pitch, float reference);

// "A4", "C#5", ...; "-" without a pitch.
std::string note_label(const std::optional<Note>& note);

// The measured frequency with one decimal, "0.0 hz" without a pitch.
std::string frequency_label(const std::optional<Note>& note);

// A vertical gap snapped to 1/32 point.
float snap_space(float points);

// The display's unit length: the available height, halved while a view is
// drawn below the meter.
inline float display_base(float available_height, bool view_shown) {
  return available_height * (view_shown ? 0.5f : 1.0f);
}

// Sizes of the display in points, all proportional to the base.
struct PitchDisplayLayout {
  float top_space;       // above the note label (snapped)
  float note_size;       // note label's font size
  float frequency_size;  // frequency label's font size
  float meter_space;     // between the frequency label and the meter (snapped)
  float meter_height;
};
PitchDisplayLayout pitch_display_layout(float base);

// Where the marker stands between the meter's left and right edges.
inline float marker_x(float left, float right, float cents) {
  return left + (right - left) * (cents + 50.0f) / 100.0f;
}

}  // namespace varnel::app
