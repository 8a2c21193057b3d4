/*
 * Parses the notation by recursive descent over a string_view, building a Value tree. Parser keeps
 * a single cursor pos_. It moves forward except where parenthesised looks ahead and rewinds, or
 * where an error message needs to point at an earlier spot. Every syntax error throws ReadError
 * through fail, and read turns that into an Error that carries the offset. Nesting is counted on
 * the way down, so deep input is refused instead of exhausting the stack.
 */
#include "platform/notation/reader.h"

#include <charconv>
#include <string>
#include <utility>
#include <vector>

#include "platform/notation/utf8.h"

namespace varnel::platform::notation {

namespace {

// Nesting beyond this is refused rather than followed down the stack: the
// text comes from a file that anything may have written.
constexpr int kMaxDepth = 128;

// offset is pos_ at the moment of failure, measured in bytes from the start of the text.
struct ReadError {
  std::string message;
  size_t offset;
};

bool is_ident_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }
bool is_digit(char c, int base) {
  if (base == 16) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }
  // For bases up to 10 this compares against '0' + base. Base 8 accepts '0' to '7', base 2 accepts
  // '0' and '1'.
  return c >= '0' && c < static_cast<char>('0' + base);
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  Value document() {
    skip();
    Value v = value(0);
    skip();
    if (pos_ != s_.size()) fail("only blanks and comments may follow the value");
    return v;
  }

 private:
  [[noreturn]] void fail(std::string message) const { throw ReadError{std::move(message), pos_}; }

  bool at_end() const { return pos_ >= s_.size(); }
  // Past the end peek returns '\0'. Because the text may itself hold a NUL byte, callers pair a
  // comparison on peek with at_end().
  char peek(size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }
  bool starts_with(std::string_view token) const { return s_.substr(pos_).starts_with(token); }

  void expect(char c) {
    if (peek() != c || at_end()) fail(std::string("expected '") + c + "'");
    ++pos_;
  }

  // Blanks, line breaks, line comments and (nested) block comments.
  void skip() {
    while (!at_end()) {
      const char c = peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (starts_with("//")) {
        while (!at_end() && peek() != '\n') ++pos_;
      } else if (starts_with("/*")) {
        int open = 0;
        do {
          if (at_end()) fail("unterminated comment");
          if (starts_with("/*")) {
            ++open;
            pos_ += 2;
          } else if (starts_with("*/")) {
            --open;
            pos_ += 2;
          } else {
            ++pos_;
          }
        } while (open > 0);
      } else {
        return;
      }
    }
  }

  Value value(int depth) {
    // The check sits here as well as in sequence, so a chain of values as deep as kMaxDepth is
    // refused wherever it recurses.
    if (depth > kMaxDepth) fail("nested too deeply");
    const char c = peek();
    if (at_end()) fail("expected a value");
    if (c == '"') return Value::string(quoted('"'));
    if (c == '\'') return character();
    if (c == '[') return sequence(Value::Kind::List, "", '[', ']', depth);
    if (c == '{') return sequence(Value::Kind::Map, "", '{', '}', depth);
    if (c == '(') return parenthesised("", depth);
    if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') return number();
    // "r" followed by '"', or by '#' and then a non-identifier character, starts a raw string.
    // "r#abc" is left to identifier() as a raw identifier.
    if (c == 'r' && (peek(1) == '"' || (peek(1) == '#' && !is_ident_start(peek(2))))) {
      return Value::string(raw_string());
    }
    if (is_ident_start(c)) {
      std::string name = identifier();
      // inf and NaN are returned before skip, so they never take a following "(" as a tuple.
      if (name == "inf" || name == "NaN") return Value::number(Value::Kind::Float, name);
      // Blanks and comments may stand between a name and its "(": "Some (7)" is still a named
      // tuple.
      skip();
      if (peek() == '(' && !at_end()) return parenthesised(std::move(name), depth);
      return Value::name(std::move(name));
    }
    fail("expected a value");
  }

  std::string identifier() {
    if (starts_with("r#") && is_ident_start(peek(2))) pos_ += 2;  // a raw identifier
    if (!is_ident_start(peek()) || at_end()) fail("expected a name");
    const size_t start = pos_;
    while (!at_end() && is_ident_char(peek())) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }

  // literal collects the sign, any base prefix and the digits, with every '_' dropped.
  // "-1_000.5e+3" becomes Float "-1000.5e+3".
  Value number() {
    std::string literal;
    if (peek() == '+' || peek() == '-') literal += s_[pos_++];
    if (is_ident_start(peek())) {
      std::string name = identifier();
      if (name != "inf" && name != "NaN") fail("malformed number");
      return Value::number(Value::Kind::Float, literal + name);
    }
    auto digits = [&](int base) {
      size_t count = 0;
      while (!at_end() && (is_digit(peek(), base) || peek() == '_')) {
        if (peek() != '_') {
          literal += peek();
          ++count;
        }
        ++pos_;
      }
      return count;
    };
    Value::Kind kind = Value::Kind::Integer;
    int base = 10;
    if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
      base = peek(1) == 'x' ? 16 : peek(1) == 'o' ? 8 : 2;
      literal += s_.substr(pos_, 2);
      pos_ += 2;
      if (digits(base) == 0) fail("malformed number");
    } else {
      size_t count = digits(10);
      // A leading or trailing point is allowed because count sums the digits on both sides. ".5"
      // and "5." each count 1, while "." alone counts 0 and fails.
      if (peek() == '.' && !at_end()) {
        kind = Value::Kind::Float;
        literal += '.';
        ++pos_;
        count += digits(10);
      }
      if (count == 0) fail("malformed number");
      if ((peek() == 'e' || peek() == 'E') && !at_end()) {
        kind = Value::Kind::Float;
        literal += 'e';
        ++pos_;
        if (peek() == '+' || peek() == '-') literal += s_[pos_++];
        if (digits(10) == 0) fail("malformed number");
      }
    }
    // This rejects text glued to the number: "12abc", "1.2.3" and "0x1.5" (no fraction after a
    // base prefix) all fail here.
    if (!at_end() && (is_ident_char(peek()) || peek() == '.')) fail("malformed number");
    return Value::number(kind, std::move(literal));
  }

  // Reads between min_digits and max_digits hex digits. At most 6 are ever asked for, so the value
  // fits in uint32_t.
  char32_t hex_code(size_t min_digits, size_t max_digits) {
    const size_t start = pos_;
    while (pos_ - start < max_digits && !at_end() && is_digit(peek(), 16)) ++pos_;
    if (pos_ - start < min_digits) fail("malformed escape");
    uint32_t code = 0;
    std::from_chars(s_.data() + start, s_.data() + pos_, code, 16);
    return code;
  }

  void escape(std::string& out) {
    ++pos_;  // the backslash
    if (at_end()) fail("unterminated text");
    const char c = s_[pos_++];
    switch (c) {
      case '\\': out += '\\'; return;
      case '"': out += '"'; return;
      case '\'': out += '\''; return;
      case '/': out += '/'; return;
      case '0': out += '\0'; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'x': {
        const char32_t code = hex_code(2, 2);
        // A code of at most 0x7F is a complete one-byte UTF-8 character, so the decoded text stays
        // valid UTF-8.
        if (code > 0x7F) fail("malformed escape");
        out += static_cast<char>(code);
        return;
      }
      case 'u': {
        char32_t code = 0;
        if (peek() == '{') {
          ++pos_;
          code = hex_code(1, 6);
          expect('}');
        } else {
          code = hex_code(4, 4);
          // A surrogate pair written as two four-digit escapes.
          if (code >= 0xD800 && code <= 0xDBFF && starts_with("\\u")) {
            pos_ += 2;
            const char32_t low = hex_code(4, 4);
            if (low < 0xDC00 || low > 0xDFFF) fail("malformed escape");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) fail("malformed escape");
        utf8::encode(out, code);
        return;
      }
      default:
        // Stepping back puts the error offset on the unknown escape letter instead of after it.
        --pos_;
        fail("unknown escape");
    }
  }

  // Text between `quote` characters, escapes decoded; other bytes are taken
  // as they stand, line breaks included.
  std::string quoted(char quote) {
    ++pos_;
    std::string out;
    while (true) {
      if (at_end()) fail("unterminated text");
      const char c = peek();
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (c == '\\') {
        escape(out);
      } else {
        out += c;
        ++pos_;
      }
    }
  }

  // Nothing inside is unescaped. The text ends at the first quote followed by as many '#' as
  // opened it, so r#"a "b" c"# gives a "b" c.
  std::string raw_string() {
    ++pos_;  // the r
    size_t hashes = 0;
    while (peek() == '#' && !at_end()) ++hashes, ++pos_;
    expect('"');
    const std::string close = "\"" + std::string(hashes, '#');
    const size_t end = s_.find(close, pos_);
    if (end == std::string_view::npos) fail("unterminated text");
    std::string out(s_.substr(pos_, end - pos_));
    pos_ = end + close.size();
    return out;
  }

  Value character() {
    const size_t start = pos_;
    std::string text = quoted('\'');
    // The test runs on the decoded text, so '\n' counts as one character. The empty check comes
    // first because decode needs a byte to read. A length mismatch means there are several
    // characters or the bytes are not UTF-8.
    if (text.empty() || utf8::decode(text).second != text.size()) {
      // Rewinding puts the error offset on the opening quote.
      pos_ = start;
      fail("a char holds one character");
    }
    return Value::character(std::move(text));
  }

  // "(" after an optional name: a record when the first element is a name
  // followed by ":", an empty record for "()", a tuple otherwise.
  Value parenthesised(std::string name, int depth) {
    const size_t open = pos_;
    ++pos_;
    skip();
    // The lookahead decides the kind: "(a: 1)" is a record, "(a)" a tuple whose element is the
    // name a, and "()" an empty record.
    bool record = peek() == ')' && !at_end();
    if (!record && is_ident_start(peek())) {
      const size_t start = pos_;
      identifier();
      skip();
      record = peek() == ':' && !at_end();
      pos_ = start;
    }
    // Rewinding to the "(" lets sequence consume the opening bracket itself through expect.
    pos_ = open;
    return sequence(record ? Value::Kind::Record : Value::Kind::Tuple, std::move(name), '(', ')', depth);
  }

  Value sequence(Value::Kind kind, std::string name, char open, char close, int depth) {
    if (depth + 1 > kMaxDepth) fail("nested too deeply");
    expect(open);
    std::vector<Value> items;
    std::vector<std::string> field_names;
    skip();
    // At the end of the text the loop keeps going, so value() or expect() reports the missing
    // close. After a trailing "," the loop sees the close and stops.
    while (peek() != close || at_end()) {
      if (kind == Value::Kind::Record) {
        field_names.push_back(identifier());
        skip();
        expect(':');
        skip();
      } else if (kind == Value::Kind::Map) {
        // A map entry pushes its key, then below its value, so items alternate key, value.
        items.push_back(value(depth + 1));
        skip();
        expect(':');
        skip();
      }
      items.push_back(value(depth + 1));
      skip();
      if (peek() == ',' && !at_end()) {
        ++pos_;
        skip();
      } else if (peek() != close || at_end()) {
        fail(std::string("expected ',' or '") + close + "'");
      }
    }
    ++pos_;
    return Value::sequence(kind, std::move(name), std::move(items), std::move(field_names));
  }

  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

// Example: "[1 2]" fails with "expected ',' or ']' at offset 3", the position of the 2.
Result<Value> read(std::string_view text) {
  try {
    return Parser(text).document();
  } catch (const ReadError& e) {
    return Error(e.message + " at offset " + std::to_string(e.offset));
  }
}

}  // namespace varnel::platform::notation
