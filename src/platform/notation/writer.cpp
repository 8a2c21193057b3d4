#include "platform/notation/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "platform/notation/utf8.h"

namespace varnel::platform::notation {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Characters that cannot be printed: controls, format characters, line and
// paragraph separators, surrogates, private use and noncharacters. A compact
// table rather than the whole character database; anything escaped reads
// back the same, so a gap here costs readability, never the round trip.
constexpr std::array kUnprintable = {
    Range{0x0000, 0x001F}, Range{0x007F, 0x009F}, Range{0x00AD, 0x00AD},
    Range{0x0600, 0x0605}, Range{0x061C, 0x061C}, Range{0x06DD, 0x06DD},
    Range{0x070F, 0x070F}, Range{0x180E, 0x180E}, Range{0x200B, 0x200F},
    Range{0x2028, 0x202E}, Range{0x2060, 0x206F}, Range{0xD800, 0xF8FF},
    Range{0xFDD0, 0xFDEF}, Range{0xFEFF, 0xFEFF}, Range{0xFFF0, 0xFFFB},
    Range{0xFFFE, 0xFFFF}, Range{0x110BD, 0x110BD}, Range{0x1BCA0, 0x1BCA3},
    Range{0x1D173, 0x1D17A}, Range{0xE0000, 0xE001F}, Range{0xF0000, 0x10FFFF},
};

// Characters that combine with the one before them (the combining-mark
// blocks of the common scripts, joiners, variation selectors and tags).
constexpr std::array kCombining = {
    Range{0x0300, 0x036F}, Range{0x0483, 0x0489}, Range{0x0591, 0x05BD},
    Range{0x05BF, 0x05BF}, Range{0x05C1, 0x05C2}, Range{0x05C4, 0x05C5},
    Range{0x05C7, 0x05C7}, Range{0x0610, 0x061A}, Range{0x064B, 0x065F},
    Range{0x0670, 0x0670}, Range{0x06D6, 0x06DC}, Range{0x06DF, 0x06E4},
    Range{0x06E7, 0x06E8}, Range{0x06EA, 0x06ED}, Range{0x0711, 0x0711},
    Range{0x0730, 0x074A}, Range{0x07A6, 0x07B0}, Range{0x07EB, 0x07F3},
    Range{0x0816, 0x082D}, Range{0x0859, 0x085B}, Range{0x08D3, 0x08E1},
    Range{0x08E3, 0x0902}, Range{0x093A, 0x093A}, Range{0x093C, 0x093C},
    Range{0x0941, 0x0948}, Range{0x094D, 0x094D}, Range{0x0951, 0x0957},
    Range{0x0962, 0x0963}, Range{0x0981, 0x0981}, Range{0x09BC, 0x09BC},
    Range{0x09C1, 0x09C4}, Range{0x09CD, 0x09CD}, Range{0x0E31, 0x0E31},
    Range{0x0E34, 0x0E3A}, Range{0x0E47, 0x0E4E}, Range{0x0EB1, 0x0EB1},
    Range{0x0EB4, 0x0EBC}, Range{0x0EC8, 0x0ECD}, Range{0x0F18, 0x0F19},
    Range{0x0F35, 0x0F35}, Range{0x0F37, 0x0F37}, Range{0x0F39, 0x0F39},
    Range{0x0F71, 0x0F7E}, Range{0x0F80, 0x0F84}, Range{0x135D, 0x135F},
    Range{0x1AB0, 0x1AFF}, Range{0x1DC0, 0x1DFF}, Range{0x200C, 0x200C},
    Range{0x20D0, 0x20F0}, Range{0x2CEF, 0x2CF1}, Range{0x2DE0, 0x2DFF},
    Range{0x302A, 0x302F}, Range{0x3099, 0x309A}, Range{0xA66F, 0xA672},
    Range{0xA674, 0xA67D}, Range{0xA69E, 0xA69F}, Range{0xFE00, 0xFE0F},
    Range{0xFE20, 0xFE2F}, Range{0xFF9E, 0xFF9F}, Range{0x1F3FB, 0x1F3FF},
    Range{0xE0020, 0xE007F}, Range{0xE0100, 0xE01EF},
};

template <size_t N>
bool in_table(const std::array<Range, N>& table, char32_t c) {
  for (const Range& r : table) {
    if (c < r.first) return false;  // the tables are sorted
    if (c <= r.last) return true;
  }
  return false;
}

void write_into(std::string& out, const Value& value);

void write_sequence(std::string& out, const Value& value, char open, char close) {
  out += value.prefix_name();
  out += open;
  const auto& items = value.items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    if (value.kind() == Value::Kind::Record) {
      out += value.field_names()[i];
      out += ':';
    } else if (value.kind() == Value::Kind::Map) {
      write_into(out, items[i]);
      out += ':';
      ++i;
    }
    write_into(out, items[i]);
  }
  out += close;
}

void write_into(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Integer:
    case Value::Kind::Float:
    case Value::Kind::Name:
      out += value.text();
      break;
    case Value::Kind::Char: {
      // A char shares the string escapes; only its quotes differ.
      std::string quoted;
      append_quoted(quoted, value.text());
      out += '\'';
      out.append(quoted, 1, quoted.size() - 2);
      out += '\'';
      break;
    }
    case Value::Kind::String:
      append_quoted(out, value.text());
      break;
    case Value::Kind::Tuple:
    case Value::Kind::Record:
      write_sequence(out, value, '(', ')');
      break;
    case Value::Kind::List:
      write_sequence(out, value, '[', ']');
      break;
    case Value::Kind::Map:
      write_sequence(out, value, '{', '}');
      break;
  }
}

}  // namespace

std::string write(const Value& value) {
  std::string out;
  write_into(out, value);
  return out;
}

std::string format_f32(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The shortest round-trip digits come in scientific form ("4.425e+02");
  // they are laid out positionally here, so 1e30 is written with its one
  // significant digit and zeros rather than the float's exact expansion.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a float
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  std::string out;
  if (text.front() == '-') {
    out += '-';
    text.remove_prefix(1);
  }
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  // digits d0 d1 d2 ... stand for d0.d1d2... x 10^exponent.
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<size_t>(point));
    out += '.';
    out.append(digits, static_cast<size_t>(point));
  }
  return out;
}

void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    auto [c, length] = utf8::decode(text);
    if (length == 0) {
      // Not UTF-8: the byte goes out as it is, and the reader takes it back
      // as it is.
      out += text[0];
      text.remove_prefix(1);
      continue;
    }
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (in_table(kUnprintable, c) || in_table(kCombining, c)) {
          char hex[16];
          auto [end, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(c), 16);
          (void)ec;
          out += "\\u{";
          out.append(hex, end);
          out += '}';
        } else {
          out.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
  out += '"';
}

}  // namespace varnel::platform::notation
