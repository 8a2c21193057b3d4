/*
 * Holds one notation value: a leaf keeps its text, a sequence its kind, prefix name, items and,
 * for records, field names. Numbers stay as the literal that was read or written and are converted
 * only when as_u64 or as_f32 asks. The writer-side makers build leaves and sequences through the
 * same two private paths as the reader. Options are the name None or a one-element tuple named
 * Some.
 */
#include "platform/notation/value.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <system_error>
#include <utility>

#include "platform/notation/writer.h"

namespace varnel::platform::notation {

namespace {

struct IntegerParts {
  bool negative = false;
  int base = 10;
  std::string_view digits;
};

// Example: "-0x2a" gives negative true, base 16, digits "2a". A bare "0" keeps base 10, because a
// prefix needs more than two characters.
IntegerParts split_integer(std::string_view literal) {
  IntegerParts parts;
  if (!literal.empty() && (literal[0] == '+' || literal[0] == '-')) {
    parts.negative = literal[0] == '-';
    literal.remove_prefix(1);
  }
  if (literal.size() > 2 && literal[0] == '0') {
    switch (literal[1]) {
      case 'x': parts.base = 16; break;
      case 'o': parts.base = 8; break;
      case 'b': parts.base = 2; break;
      default: break;
    }
    if (parts.base != 10) literal.remove_prefix(2);
  }
  parts.digits = literal;
  return parts;
}

// Absent when the digits overflow 64 bits or when any character is left unconverted.
std::optional<uint64_t> magnitude(const IntegerParts& parts) {
  uint64_t value = 0;
  const char* first = parts.digits.data();
  const char* last = first + parts.digits.size();
  auto [ptr, ec] = std::from_chars(first, last, value, parts.base);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

// from_chars leaves the value alone when it is out of range; the C library's
// conversion (in the C locale, whatever the program's locale) gives the
// infinity or zero that such a literal stands for.
float out_of_range_float(const std::string& literal) {
  // The locale is made once and reused by every later call. The conversion parses as a double and
  // then narrows it to float.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  return static_cast<float>(strtod_l(literal.c_str(), nullptr, c_locale));
}

}  // namespace

// Stored as its decimal literal, so it reads back through the same path as parsed numbers.
Value Value::unsigned_integer(uint64_t value) {
  return number(Kind::Integer, std::to_string(value));
}

Value Value::float32(float value) { return number(Kind::Float, format_f32(value)); }

Value Value::string(std::string text) { return leaf(Kind::String, std::move(text)); }

Value Value::name(std::string identifier) { return leaf(Kind::Name, std::move(identifier)); }

// The shape built here, a Tuple named "Some" with exactly one item, is the one some_content
// accepts.
Value Value::some(Value inner) {
  std::vector<Value> items;
  items.push_back(std::move(inner));
  return sequence(Kind::Tuple, "Some", std::move(items));
}

Value Value::record(std::string record_name) { return sequence(Kind::Record, std::move(record_name), {}); }

// Names and values are appended together, which keeps field_names_ parallel to items_. A repeated
// name is stored again.
Value& Value::add_field(std::string field_name, Value value) {
  field_names_.push_back(std::move(field_name));
  items_.push_back(std::move(value));
  return *this;
}

Value Value::number(Kind kind, std::string literal) { return leaf(kind, std::move(literal)); }

Value Value::character(std::string utf8) { return leaf(Kind::Char, std::move(utf8)); }

// Every value that is one piece of text: numbers, strings, characters, names.
Value Value::leaf(Kind kind, std::string text) {
  Value v;
  v.kind_ = kind;
  v.text_ = std::move(text);
  return v;
}

Value Value::sequence(Kind kind, std::string prefix_name, std::vector<Value> items,
                      std::vector<std::string> field_names) {
  Value v;
  v.kind_ = kind;
  v.prefix_name_ = std::move(prefix_name);
  v.items_ = std::move(items);
  v.field_names_ = std::move(field_names);
  return v;
}

std::optional<uint64_t> Value::as_u64() const {
  if (kind_ != Kind::Integer) return std::nullopt;
  IntegerParts parts = split_integer(text_);
  std::optional<uint64_t> value = magnitude(parts);
  // "-0" is accepted and gives 0. Any other negative value is absent.
  if (!value || (parts.negative && *value != 0)) return std::nullopt;
  return value;
}

std::optional<float> Value::as_f32() const {
  if (kind_ == Kind::Integer) {
    IntegerParts parts = split_integer(text_);
    // Decimal integers fall through to the float parsing below: "42" gives 42.0f.
    if (parts.base != 10) {
      std::optional<uint64_t> value = magnitude(parts);
      if (!value) return std::nullopt;
      float f = static_cast<float>(*value);
      return parts.negative ? -f : f;
    }
  } else if (kind_ != Kind::Float) {
    return std::nullopt;
  }
  std::string literal = text_;
  bool negative = false;
  // The sign is taken off and applied at the end, so a leading '+' is handled the same way as '-'.
  if (!literal.empty() && (literal[0] == '+' || literal[0] == '-')) {
    negative = literal[0] == '-';
    literal.erase(0, 1);
  }
  if (literal == "inf") return negative ? -INFINITY : INFINITY;
  if (literal == "NaN") return negative ? -NAN : NAN;
  float value = 0.0f;
  const char* first = literal.data();
  const char* last = first + literal.size();
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ptr != last) return std::nullopt;
  // For example "1e-60" is beyond float's range, so the C library converts it and the result is
  // zero.
  if (ec == std::errc::result_out_of_range) {
    value = out_of_range_float(literal);
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

const Value* Value::some_content() const {
  if (kind_ != Kind::Tuple || prefix_name_ != "Some" || items_.size() != 1) return nullptr;
  return &items_[0];
}

}  // namespace varnel::platform::notation
