/*
 * Tests the text notation's reader and writer together. Floats are written positionally with the
 * fewest digits that read back to the same bits. Integers are read in several bases with range
 * checks. Strings are quoted with escapes only for characters that cannot stand as they are. Whole
 * trees of records, lists, maps, tuples and options are read with comments and written back
 * compactly. Malformed text and very deep nesting must make read fail rather than return a value.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "platform/notation/reader.h"
#include "platform/notation/value.h"
#include "platform/notation/writer.h"

namespace notation = varnel::platform::notation;
using notation::Value;

namespace {

// Reads text that is expected to parse. A failure is recorded as a test failure with the reader's
// message, and an empty Value is returned so the caller keeps going.
Value read_ok(std::string_view text) {
  auto result = notation::read(text);
  EXPECT_TRUE(result.ok()) << text << ": " << (result.ok() ? "" : result.error().message());
  return result.ok() ? result.value() : Value();
}

}  // namespace

// No case uses an exponent: 1e30 is written as 31 digits, and the smallest denormal as 45 decimal
// places. Negative zero keeps its sign, and the special values are NaN, inf and -inf.
TEST(NotationFloat, WritesFewestDigitsPositionally) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {440.0f, "440.0"},
      {442.5f, "442.5"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {16777216.0f, "16777216.0"},
      {1e30f, "1000000000000000000000000000000.0"},
      {1e-10f, "0.0000000001"},
      {std::numeric_limits<float>::denorm_min(), "0.000000000000000000000000000000000000000000001"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {-2.25f, "-2.25"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(notation::format_f32(c.value), c.text);
}

TEST(NotationFloat, EveryWrittenFloatReadsBackBitForBit) {
  // The fixed seed makes the 20000 random bit patterns the same on every run.
  std::mt19937 rng(7);
  std::uniform_int_distribution<uint32_t> bits;
  for (int i = 0; i < 20000; ++i) {
    const float x = std::bit_cast<float>(bits(rng));
    // A NaN cannot be compared by bits here, so NaN is skipped and checked once, after the loop,
    // only for being NaN.
    if (std::isnan(x)) continue;
    const std::string text = notation::format_f32(x);
    std::optional<float> back = read_ok(text).as_f32();
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(std::bit_cast<uint32_t>(*back), std::bit_cast<uint32_t>(x)) << text;
  }
  EXPECT_TRUE(std::isnan(*read_ok("NaN").as_f32()));
}

// The reader also takes signs, a leading dot, exponents in either case, digit separators and hex.
// Magnitudes out of range become infinity or zero rather than failing.
TEST(NotationFloat, ReadsOtherNumberForms) {
  const struct {
    const char* text;
    float value;
  } cases[] = {
      {"440", 440.0f},     {"+1.5", 1.5f},       {".5", 0.5f},       {"2.5e2", 250.0f},
      {"1E-1", 0.1f},      {"1_000.0", 1000.0f}, {"0x10", 16.0f},    {"-inf", -INFINITY},
      {"1e50", INFINITY},  {"1e-60", 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(read_ok(c.text).as_f32(), c.value) << c.text;
  // A quoted string is not a number, even when its text is one.
  EXPECT_FALSE(read_ok("\"1.0\"").as_f32().has_value());
}

// as_u64 gives nullopt above 2^64 - 1, which includes a 17-digit hex literal. It also gives
// nullopt for a negative, for a value written with a decimal point and for a string.
TEST(NotationInteger, ReadsU64InEveryBaseAndRefusesWhatDoesNotFit) {
  const struct {
    const char* text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"0", 0},
      {"3", 3},
      {"+3", 3},
      {"1_024", 1024},
      {"0xff", 255},
      {"0o17", 15},
      {"0b1010", 10},
      {"18446744073709551615", std::numeric_limits<uint64_t>::max()},
      {"18446744073709551616", std::nullopt},
      {"0x1_0000_0000_0000_0000", std::nullopt},
      {"-1", std::nullopt},
      {"3.0", std::nullopt},
      {"\"3\"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_ok(c.text).as_u64(), c.value) << c.text;
}

TEST(NotationString, EscapesWhatCannotStandAsItIs) {
  const struct {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"Default", R"("Default")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"it's", R"("it\'s")"},
      {"a\\b", R"("a\\b")"},
      {std::string("nul\0end", 7), R"("nul\0end")"},
      {"\t\n\r", R"("\t\n\r")"},
      {"\x01\x7f", R"("\u{1}\u{7f}")"},
      {"e\xcc\x81", R"("e\u{301}")"},           // a combining acute accent
      {"zero\xe2\x80\x8bwidth", R"("zero\u{200b}width")"},
      {"caf\xc3\xa9 \xe2\x99\xaf", "\"caf\xc3\xa9 \xe2\x99\xaf\""},  // printable: unchanged
  };
  for (const auto& c : cases) {
    std::string out;
    notation::append_quoted(out, c.text);
    EXPECT_EQ(out, c.quoted);
    // Each quoted form must read back to the original bytes, so every escape is checked in both
    // directions.
    EXPECT_EQ(read_ok(out).text(), c.text) << out;
  }
}

TEST(NotationString, ReadsEveryEscapeAndRawForm) {
  const struct {
    const char* text;
    const char* decoded;
  } cases[] = {
      {R"("\u{1F600}")", "\xf0\x9f\x98\x80"},
      {R"("\u00e9")", "\xc3\xa9"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},
      {R"("\x41\/\b\f")", "A/\b\f"},
      {"\"two\nlines\"", "two\nlines"},
      {R"(r"C:\no\escapes")", R"(C:\no\escapes)"},
      {R"(r#"with "quotes""#)", R"(with "quotes")"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_ok(c.text).text(), c.decoded) << c.text;
  // Single quotes give a Char rather than a string, and a Char holds one multi-byte UTF-8
  // character as its bytes.
  EXPECT_EQ(read_ok("'\\n'").kind(), Value::Kind::Char);
  EXPECT_EQ(read_ok("'\xc3\xa9'").text(), "\xc3\xa9");
}

TEST(NotationTree, ReadsEveryFormAndWritesItBackCompactly) {
  const std::string text = R"(
    // a line comment
    Outer /* a /* nested */ comment */ (
      list: [1, -2, 3.5, 'c', "s", ],
      map: {"k": Some(()), 2: None},
      tuple: (true, Inner(x: 1)),
      empty: [],
      r#type: Unit,
    ) // after the value
  )";
  const Value v = read_ok(text);
  ASSERT_EQ(v.kind(), Value::Kind::Record);
  EXPECT_EQ(v.prefix_name(), "Outer");
  // The r# prefix lets a keyword serve as a field name and is dropped on reading, so the fifth
  // field is plain type.
  EXPECT_EQ(v.field_names(), (std::vector<std::string>{"list", "map", "tuple", "empty", "type"}));
  // Writing drops whitespace, comments and trailing commas.
  EXPECT_EQ(notation::write(v),
            R"(Outer(list:[1,-2,3.5,'c',"s"],map:{"k":Some(()),2:None},tuple:(true,Inner(x:1)),empty:[],type:Unit))");
  EXPECT_EQ(read_ok(notation::write(v)), v);
  // items() gives the record's field values in order, so items()[1] is the map. A map's items
  // alternate key and value: index 1 is the value of "k", and index 3 is the value of key 2. The
  // () inside Some reads as a Record.
  EXPECT_EQ(v.items()[1].items()[1].some_content()->kind(), Value::Kind::Record);
  EXPECT_TRUE(v.items()[1].items()[3].is_none());
}

// Each text fails for one reason: an unclosed bracket or comment, a missing separator, a bad
// escape or code point, a Char of zero or two characters, a malformed number, or anything left
// after the first value.
TEST(NotationTree, RefusesMalformedText) {
  const char* cases[] = {
      "",
      "   // only a comment",
      "(a: 1",
      "(a: 1 b: 2)",
      "(a 1)",
      "[1 2]",
      "{1 2}",
      "\"unterminated",
      "/* unterminated comment",
      R"("\q")",
      R"("\u{110000}")",
      R"("\ud800")",
      R"("\x80")",
      "'ab'",
      "''",
      "1.2.3",
      "0x",
      "12abc",
      "-",
      "(1)(2)",
      "(a: 1) x",
      "#",
      R"(r#"no end")",
  };
  for (const char* text : cases) EXPECT_FALSE(notation::read(text).ok()) << text;
}

// The reader must fail on 100000 nested lists instead of exhausting the stack, yet accept 50
// levels, so any depth limit it keeps lies between the two.
TEST(NotationTree, DeepNestingFailsInsteadOfOverflowingTheStack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(notation::read(deep).ok());
  const std::string fine = std::string(50, '(') + "1" + std::string(50, ')');
  EXPECT_TRUE(notation::read(fine).ok());
}
