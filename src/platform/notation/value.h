#pragma once
// The saved settings' structured-text notation: a small value tree that the
// reader builds and the writer prints. It knows nothing of any record of the
// program; callers pick the fields they know out of it.
//
// Forms (blanks, line breaks, `//` and nested `/* */` comments between any
// two tokens):
//   Integer   42, -7, 0x2a, 0o52, 0b101010, 1_000
//   Float     440.0, 2.5e-3, .5, inf, -inf, NaN
//   Char      'a', '\n'
//   String    "text with \"escapes\"", r"raw", r#"raw with "quotes""#
//   Name      a bare identifier: None, true, XY
//   Tuple     (1, 2), Some(7), Name(1, "x")
//   Record    (a: 1, b: 2), Name(a: 1), () (an empty record)
//   List      [1, 2, 3]
//   Map       {"key": 1, 2: 3}
// A trailing "," may follow the last element of any sequence. An option is
// the name None or the one-element tuple Some(value).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::platform::notation {

class Value {
 public:
  enum class Kind { Integer, Float, Char, String, Name, Tuple, Record, List, Map };

  // Makers for the writer.
  static Value unsigned_integer(uint64_t value);
  static Value float32(float value);
  static Value string(std::string text);
  static Value name(std::string identifier);
  static Value none() { return name("None"); }
  static Value some(Value inner);
  // A record: `record_name` empty for the anonymous form "(a: 1)".
  static Value record(std::string record_name);
  Value& add_field(std::string field_name, Value value);

  // Makers for the reader. `literal` is a number's text as written, without
  // digit separators.
  static Value number(Kind kind, std::string literal);
  static Value character(std::string utf8);
  static Value sequence(Kind kind, std::string prefix_name, std::vector<Value> items,
                        std::vector<std::string> field_names = {});

  Kind kind() const { return kind_; }

  // String and Char: the decoded text (UTF-8). Name: the identifier.
  // Integer and Float: the literal.
  const std::string& text() const { return text_; }
  // Tuple and Record: the name written before "(", empty when none.
  const std::string& prefix_name() const { return prefix_name_; }
  // Tuple and List: the elements. Record: the field values. Map: keys and
  // values alternating.
  const std::vector<Value>& items() const { return items_; }
  // Record: the field names, parallel to items().
  const std::vector<std::string>& field_names() const { return field_names_; }

  // Numbers. Absent when the value is of another kind or does not fit.
  std::optional<uint64_t> as_u64() const;
  std::optional<float> as_f32() const;  // an Integer or a Float

  // Options: None is the bare name, Some one element in a tuple named Some.
  bool is_none() const { return kind_ == Kind::Name && text_ == "None"; }
  // The content of Some(...), or null when this is not a Some.
  const Value* some_content() const;

  bool operator==(const Value&) const = default;

 private:
  static Value leaf(Kind kind, std::string text);
  Kind kind_ = Kind::Name;
  std::string text_;
  std::string prefix_name_;
  std::vector<Value> items_;
  std::vector<std::string> field_names_;
};

}  // namespace varnel::platform::notation
