/*
 * Tests the conversion of a pitch and a reference frequency into a note, and the labels and layout
 * numbers built on it. A parameterised table feeds each pitch to note_of and compares the name
 * with octave, the stored pitch, the nearest note's frequency and the offset in cents. Other tests
 * cover the inputs that give no note, the label text, the snapping of layout spaces and where the
 * cents marker lands.
 */
#include "app/note.h"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>

namespace varnel::app {
namespace {

// One row of the table: `what` names the case in test listings, and `target` is the expected
// frequency of the nearest note, checked within 0.005 Hz.
struct NoteCase {
  const char* what;
  float pitch;
  float reference;
  const char* label;
  float target;
  float cents;  // expected within 0.05 cent
};

// Names the case in test listings instead of its raw bytes.
void PrintTo(const NoteCase& c, std::ostream* os) { *os << c.what; }

class NoteOfTest : public ::testing::TestWithParam<NoteCase> {};

// Besides its own numbers, every case must give cents in [-50, 50). The quarter-tone case lands
// exactly on -50 and names A#4, so a pitch halfway between two notes is given to the upper one.
TEST_P(NoteOfTest, NameOctaveTargetAndCents) {
  const NoteCase& c = GetParam();
  const std::optional<Note> note = note_of(c.pitch, c.reference);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note_label(note), c.label);
  // Exact comparison: the note keeps the input pitch itself, not a rounded or recomputed value.
  EXPECT_EQ(note->frequency, c.pitch);
  EXPECT_NEAR(note->target, c.target, 0.005f);
  EXPECT_NEAR(note->cents, c.cents, 0.05f);
  EXPECT_GE(note->cents, -50.0f);
  EXPECT_LT(note->cents, 50.0f);
}

// 440 × 2^(1/24) ≈ 452.89 Hz, halfway in cents between A4 (440) and A#4 (≈466.16).
const float quarter_tone_above_a4 = 440.0f * std::exp2(1.0f / 24.0f);

// The two cases with a 415 reference show that the target moves with the reference: A4 becomes 415
// Hz and A#4 becomes 415 × 2^(1/12) ≈ 439.68 Hz.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoteOfTest,
    ::testing::Values(
        NoteCase{"A4 at 440", 440.0f, 440.0f, "A4", 440.0f, 0.0f},
        NoteCase{"A4 at 415", 415.0f, 415.0f, "A4", 415.0f, 0.0f},
        // A few cents flat of C4 still names C4.
        NoteCase{"C4 flat", 261.0f, 440.0f, "C4", 261.6256f, -4.13f},
        NoteCase{"C5", 523.25f, 440.0f, "C5", 523.2511f, 0.0f},
        // A few cents flat of C5 is C5, not C4: octave and name come from the
        // same rounded semitone.
        NoteCase{"C5 flat", 520.0f, 440.0f, "C5", 523.2511f, -10.78f},
        NoteCase{"B4 sharp", 500.0f, 440.0f, "B4", 493.8833f, 21.31f},
        NoteCase{"A quarter tone up", quarter_tone_above_a4, 440.0f, "A#4", 466.1638f, -50.0f},
        NoteCase{"A#4 at 415", 415.0f * std::exp2(1.0f / 12.0f), 415.0f, "A#4", 439.6783f, 0.0f},
        NoteCase{"Low A0", 27.5f, 440.0f, "A0", 27.5f, 0.0f},
        // Below note 0 the name is that of note 0 and the octave clamps at 0.
        NoteCase{"Far below", 1.0f, 440.0f, "A0", 1.02197f, -37.62f}),
    [](const auto& info) {
      // GoogleTest parameter names may hold only letters, digits and underscores, so every other
      // character becomes '_', e.g. "A4 at 440" becomes "A4_at_440". The cast to unsigned char
      // keeps std::isalnum defined for bytes above 127.
      std::string name = info.param.what;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// A missing, zero, negative or NaN pitch gives no note, and so does a zero or negative reference.
TEST(NoteOf, NoPitchCases) {
  EXPECT_FALSE(note_of(std::nullopt, 440.0f));
  EXPECT_FALSE(note_of(0.0f, 440.0f));
  EXPECT_FALSE(note_of(-440.0f, 440.0f));
  EXPECT_FALSE(note_of(NAN, 440.0f));
  EXPECT_FALSE(note_of(440.0f, 0.0f));
  EXPECT_FALSE(note_of(440.0f, -440.0f));
  EXPECT_EQ(note_label(std::nullopt), "-");
  EXPECT_EQ(frequency_label(std::nullopt), "0.0 hz");
}

// Frequencies are rounded to one decimal: 261.04 gives "261.0" and 1234.56 gives "1234.6".
TEST(Labels, FrequencyWithOneDecimal) {
  EXPECT_EQ(frequency_label(note_of(440.0f, 440.0f)), "440.0 hz");
  EXPECT_EQ(frequency_label(note_of(261.04f, 440.0f)), "261.0 hz");
  EXPECT_EQ(frequency_label(note_of(1234.56f, 440.0f)), "1234.6 hz");
  EXPECT_EQ(note_label(note_of(277.18f, 440.0f)), "C#4");
}

// Spaces snap to the nearest 1/32 point: 33.3 × 32 = 1065.6 rounds to 1066, which gives 33.3125.
// Snapped values are exact multiples of 1/32, so they are compared with EXPECT_EQ. Sizes are not
// snapped and use EXPECT_FLOAT_EQ. In the half layout the note size halves from 99.9 to 49.95.
TEST(Layout, SpacesSnapToThirtySecondsOfAPoint) {
  EXPECT_EQ(snap_space(1.0f / 64.0f + 0.001f), 1.0f / 32.0f);
  EXPECT_EQ(snap_space(10.01f), 10.0f);
  const PitchDisplayLayout full = pitch_display_layout(display_base(333.0f, false));
  EXPECT_EQ(full.top_space, 33.3125f);       // 33.3 snapped
  EXPECT_EQ(full.meter_space, 49.9375f);     // 49.95 snapped
  EXPECT_FLOAT_EQ(full.note_size, 99.9f);
  EXPECT_FLOAT_EQ(full.frequency_size, 21.978f);
  EXPECT_FLOAT_EQ(full.meter_height, 66.6f);
  const PitchDisplayLayout half = pitch_display_layout(display_base(333.0f, true));
  EXPECT_FLOAT_EQ(half.note_size, 49.95f);
  EXPECT_EQ(half.top_space, 16.65625f);      // 16.65 snapped
}

// With edges at 100 and 300, 0 cents maps to the midpoint 200 and -50 cents to the left edge.
TEST(Layout, MarkerSpansLeftEdgeToJustShortOfRight) {
  EXPECT_EQ(marker_x(100.0f, 300.0f, 0.0f), 200.0f);
  EXPECT_EQ(marker_x(100.0f, 300.0f, -50.0f), 100.0f);
  EXPECT_LT(marker_x(100.0f, 300.0f, note_of(quarter_tone_above_a4, 440.0f)->cents), 300.0f);
}

}  // namespace
}  // namespace varnel::app
