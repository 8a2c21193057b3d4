#include "app/note.h"

#include <cmath>

#include <fmt/format.h>

#include "platform/numeric/saturating.h"

namespace varnel::app {

std::optional<Note> note_of(std::optional<float> pitch, float reference) {
  if (!pitch || !(*pitch > 0.0f) || !(reference > 0.0f)) return std::nullopt;
  const float f = *pitch;
  const float octaves = std::log2(f / reference);
  const float semitones = 12.0f * octaves;
  // std::round rounds halves away from zero.
  const float nearest = std::round(semitones);

  // MIDI-style number: the reference is note 69, "A"; 60 + semitones is the
  // same sum. Below zero the name is that of 0.
  const auto k = platform::saturating_cast<std::uint64_t>(std::round(69.0f + semitones - 9.0f));

  Note note;
  note.name = NOTE_NAMES[k % NOTE_NAMES.size()];
  note.frequency = f;
  note.target = std::exp2(nearest / 12.0f) * reference;
  // The remainder keeps the dividend's sign; the +100 octaves keep the
  // dividend positive, so the value lands in [-50, 50).
  note.cents = std::fmod((octaves + 100.0f) * 1200.0f + 50.0f, 100.0f) - 50.0f;
  // Octaves start at "C", three semitones above the reference's "A" (9/12).
  note.octave = platform::saturating_cast<std::uint8_t>(4.75f + nearest / 12.0f);
  return note;
}

std::string note_label(const std::optional<Note>& note) {
  if (!note) return "-";
  return fmt::format("{}{}", note->name, static_cast<unsigned>(note->octave));
}

std::string frequency_label(const std::optional<Note>& note) {
  return fmt::format("{:.1f} hz", note ? note->frequency : 0.0f);
}

float snap_space(float points) { return std::round(points * 32.0f) / 32.0f; }

PitchDisplayLayout pitch_display_layout(float base) {
  return PitchDisplayLayout{
      .top_space = snap_space(0.1f * base),
      .note_size = 0.3f * base,
      .frequency_size = 0.066f * base,
      .meter_space = snap_space(0.15f * base),
      .meter_height = 0.2f * base,
  };
}

}  // namespace varnel::app
