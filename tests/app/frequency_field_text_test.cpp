/*
 * Checks the reference field's text conversions. The formatter writes the shortest decimal that
 * reads back to the same double, with no exponent, and appends " Hz". The parser takes one number
 * with an optional sign, an exponent, surrounding ASCII whitespace and a spaced " Hz", plus inf,
 * infinity and nan in any case. clamp_reference keeps values in 100 to 1000 by the total order of
 * doubles.
 */
#include "app/frequency_field_text.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace varnel::app {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// A float widened to double keeps the float's exact value, so 440.1f prints as 440.1000061035156
// while the double 440.1 prints as 440.1.
TEST(FrequencyHzFormatter, ShortestRoundTripOfTheWidenedFloat) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {440.0, "440 Hz"},
      {432.5, "432.5 Hz"},
      {static_cast<double>(440.1f), "440.1000061035156 Hz"},
      {440.1, "440.1 Hz"},
      {1000.0, "1000 Hz"},
      {1e21, "1000000000000000000000 Hz"},  // no exponent
      {0.000125, "0.000125 Hz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frequency_hz_formatter(c.value, {0, 6}), c.text);
  }
}

// Overflow reads as a signed infinity and underflow as 0, so 1e400 gives inf and 1e-400 gives 0.
TEST(FrequencyHzParser, AcceptedTexts) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"442 Hz", 442.0},
      {"  4.4e2  ", 440.0},
      {"\t\n\f\r 440.5\r\n", 440.5},
      {"+442", 442.0},
      {"-442", -442.0},
      {"442.", 442.0},
      {".5", 0.5},
      {"4.4E+2", 440.0},
      {"44000e-2", 440.0},
      {"440.1", 440.1},  // correctly rounded to the nearest double
      {"0.1", 0.1},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"4e-320", 4e-320},  // subnormal, still read exactly
      {"0e999999999999", 0.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
      {"iNfInItY Hz", inf},
  };
  for (const auto& c : cases) {
    const std::optional<double> value = frequency_hz_parser(c.text);
    ASSERT_TRUE(value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*value, c.value) << '"' << c.text << '"';
  }
}

TEST(FrequencyHzParser, NanKeepsItsSign) {
  for (const char* text : {"nan", "NaN", "+nAN"}) {
    const auto value = frequency_hz_parser(text);
    ASSERT_TRUE(value && std::isnan(*value)) << text;
    EXPECT_FALSE(std::signbit(*value)) << text;
  }
  const auto negative = frequency_hz_parser("-nan");
  ASSERT_TRUE(negative && std::isnan(*negative));
  EXPECT_TRUE(std::signbit(*negative));
}

// Vertical tab does not count as whitespace here, and "442Hz" lacks the space before the unit.
// Thousands separators, hex, doubled signs, exponents without digits, partial words and a NaN
// payload are all refused.
TEST(FrequencyHzParser, RejectedTexts) {
  for (const char* text :
       {"", "   ", "\t\r\n", "442Hz", "abc 442", "\v442", "442\v", "4,4", "1,000", "1_000",
        "0x1b8", "+-442", "--442", "++442", "+", "-", ".", "e2", "4e", "4e+", "4.4.4",
        "nan(1)", "infin", "nanx", "inf.", "\xc2\xa0" "442", "442\xc2\xa0"}) {
    EXPECT_FALSE(frequency_hz_parser(text).has_value()) << '"' << text << '"';
  }
}

// In the total order a positive NaN lies above every number and -NaN below, so they clamp to 1000
// and 100; -0.0 lies below 100 and clamps up.
TEST(ClampReference, TotalOrderOfDoubles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double value;
    double clamped;
  } cases[] = {
      {440.0, 440.0}, {50.0, 100.0},   {5000.0, 1000.0}, {100.0, 100.0},
      {1000.0, 1000.0}, {inf, 1000.0}, {-inf, 100.0},    {nan, 1000.0},
      {-nan, 100.0},  {-0.0, 100.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clamp_reference(c.value), c.clamped) << c.value;
  }
  // The parser's words end where the field's clamp puts them.
  EXPECT_EQ(clamp_reference(*frequency_hz_parser("nan")), 1000.0);
  EXPECT_EQ(clamp_reference(*frequency_hz_parser("-inf")), 100.0);
  EXPECT_EQ(clamp_reference(*frequency_hz_parser("50")), 100.0);
  EXPECT_EQ(clamp_reference(*frequency_hz_parser("5000")), 1000.0);
}

}  // namespace
}  // namespace varnel::app
