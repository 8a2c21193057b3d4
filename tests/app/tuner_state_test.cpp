/*
 * Checks the text form of TunerState: encode_tuner_state writes a parenthesised record of four
 * fields, with Some(...) or None for optional values, and decode_tuner_state reads such text into
 * a result that exposes ok, error and value. The tests pin exact output, check that varied records
 * read back unchanged, check the display names of the views, and walk a table of reading rules
 * covering blanks and comments, field order, unknown and repeated fields, defaults, value types
 * and trailing text.
 */
#include "app/tuner_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

using varnel::app::decode_tuner_state;
using varnel::app::encode_tuner_state;
using varnel::app::TunerState;
using varnel::app::Visualization;

// Whole-number floats are written with ".0", and absent options as None.
TEST(TunerStateText, StoredTextsAreExact) {
  EXPECT_EQ(encode_tuner_state({"Default", 3, 440.0f, Visualization::None}),
            R"((device_name:Some("Default"),channel_mask:Some(3),reference_frequency:Some(440.0),visualization:None))");
  EXPECT_EQ(encode_tuner_state({std::nullopt, std::nullopt, 442.5f, Visualization::XY}),
            "(device_name:None,channel_mask:None,reference_frequency:Some(442.5),visualization:XY)");
}

// The cases cover escapes and control characters in names, the largest mask, a missing reference,
// infinity, an empty name and non-ASCII bytes.
TEST(TunerStateText, EveryRecordReadsBackToItself) {
  const TunerState cases[] = {
      {"Default", 3, 440.0f, Visualization::None},
      {std::nullopt, std::nullopt, 442.5f, Visualization::XY},
      {"Mic \"USB\" \\ 'two'\n\ttabs", std::numeric_limits<uint64_t>::max(), 100.0f, Visualization::Scope},
      {"tone.wav", 1, std::nullopt, Visualization::Analysis},
      {"", 0, std::numeric_limits<float>::infinity(), Visualization::None},
      {"e\xcc\x81\x01", 0b1010, 0.1f, Visualization::XY},
  };
  for (const TunerState& state : cases) {
    const std::string text = encode_tuner_state(state);
    auto back = decode_tuner_state(text);
    ASSERT_TRUE(back.ok()) << text << ": " << back.error().message();
    // Equality here covers all four fields.
    EXPECT_EQ(back.value(), state) << text;
  }
  // NaN is never equal to itself, so it is checked with isnan rather than by comparing records.
  auto nan = decode_tuner_state(encode_tuner_state({"x", 1, std::nanf(""), Visualization::None}));
  ASSERT_TRUE(nan.ok());
  EXPECT_TRUE(std::isnan(*nan->reference_frequency));
}

// Display names are separate from stored names: the XY variant is stored as "XY" but shown as "XY
// Scope".
TEST(TunerStateText, VisualizationNames) {
  using varnel::tuner::display_name;
  EXPECT_EQ(display_name(Visualization::None), "None");
  EXPECT_EQ(display_name(Visualization::XY), "XY Scope");
  EXPECT_EQ(display_name(Visualization::Scope), "Scope");
  EXPECT_EQ(display_name(Visualization::Analysis), "Analysis");
}

TEST(TunerStateText, ReadingRules) {
  const TunerState first{"Default", 3, 440.0f, Visualization::None};
  // A case whose expected value is nullopt only requires the reading to fail; its message is not
  // checked.
  const struct {
    const char* rule;
    std::string text;
    std::optional<TunerState> expected;  // nullopt: the reading fails
  } cases[] = {
      {"blanks, line breaks and comments between tokens",
       "\n ( device_name : Some ( \"Default\" ) ,// mask next\n channel_mask:/* three */Some(3),\r\n"
       "\treference_frequency:Some(440.0), visualization:None )\n",
       first},
      {"the record's own name", R"(TunerState(device_name:Some("Default"),channel_mask:Some(3),reference_frequency:Some(440.0),visualization:None))", first},
      {"the record's name with a blank", "TunerState (visualization:Scope)",
       TunerState{std::nullopt, std::nullopt, std::nullopt, Visualization::Scope}},
      {"another record name", "Settings(visualization:Scope)", std::nullopt},
      {"any field order and a trailing comma",
       R"((visualization:None,reference_frequency:Some(440.0),channel_mask:Some(3),device_name:Some("Default"),))", first},
      {"an unknown field is skipped",
       R"((device_name:Some("Default"),channel_mask:Some(3),reference_frequency:Some(440.0),visualization:None,volume:7))", first},
      {"an unknown field of any well-formed shape",
       R"((extra:Deep(a:[1,{"k":(2,'c')}],b:r"raw"),device_name:Some("Default"),channel_mask:Some(3),reference_frequency:Some(440.0)))", first},
      {"an unknown field that is not well formed", R"((device_name:Some("Default"),volume:7 8))", std::nullopt},
      {"a field twice", R"((device_name:Some("A"),device_name:Some("B")))", std::nullopt},
      {"visualization twice", "(visualization:None,visualization:None)", std::nullopt},
      {"missing fields take their defaults", "()", TunerState{}},
      {"a missing view is None", R"((device_name:Some("Default"),channel_mask:Some(3),reference_frequency:Some(440.0)))", first},
      {"a view name of no variant", "(visualization:Spectrum)", std::nullopt},
      {"view names are case sensitive", "(visualization:xy)", std::nullopt},
      {"the view as text", "(visualization:\"XY\")", std::nullopt},
      {"the view as an option", "(visualization:Some(XY))", std::nullopt},
      {"text where the mask belongs", R"((channel_mask:Some("3")))", std::nullopt},
      {"a mask beyond 64 bits", "(channel_mask:Some(18446744073709551616))", std::nullopt},
      {"a negative mask", "(channel_mask:Some(-1))", std::nullopt},
      {"a float mask", "(channel_mask:Some(3.0))", std::nullopt},
      {"a hexadecimal mask", "(channel_mask:Some(0xff))", TunerState{std::nullopt, 255, std::nullopt, Visualization::None}},
      {"an optional without Some", "(channel_mask:3)", std::nullopt},
      {"a name that is not text", "(device_name:Some(7))", std::nullopt},
      {"a char for the name", "(device_name:Some('D'))", std::nullopt},
      {"a whole-number reference", "(reference_frequency:Some(50))", TunerState{std::nullopt, std::nullopt, 50.0f, Visualization::None}},
      {"text for the reference", "(reference_frequency:Some(\"440\"))", std::nullopt},
      {"explicit None values", "(device_name:None,channel_mask:None,reference_frequency:None)", TunerState{}},
      {"comments after the record", "(visualization:XY) // saved\n/* end */ ",
       TunerState{std::nullopt, std::nullopt, std::nullopt, Visualization::XY}},
      {"a second record after it", "(visualization:XY)(visualization:XY)", std::nullopt},
      {"other text after it", "(visualization:XY) x", std::nullopt},
      {"a tuple, not a record", "(1,2)", std::nullopt},
      {"a list, not a record", "[]", std::nullopt},
      {"empty text", "", std::nullopt},
  };
  for (const auto& c : cases) {
    auto result = decode_tuner_state(c.text);
    if (!c.expected) {
      EXPECT_FALSE(result.ok()) << c.rule;
    } else {
      // An ASSERT inside the loop stops at the first case that should read but does not, and
      // prints its rule.
      ASSERT_TRUE(result.ok()) << c.rule << ": " << result.error().message();
      EXPECT_EQ(result.value(), *c.expected) << c.rule;
    }
  }
}
