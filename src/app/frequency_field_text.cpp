#include "app/frequency_field_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace varnel::app {

std::string frequency_hz_formatter(double value, std::pair<std::size_t, std::size_t> /*decimals*/) {
  // Fixed notation without a precision is the shortest round-trip form; the
  // longest double in it has a few hundred digits.
  std::array<char, 400> buffer;
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                 std::chars_format::fixed);
  std::string text(buffer.data(), ec == std::errc{} ? end : buffer.data());
  text += " Hz";
  return text;
}

namespace {

bool is_split_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_word[i]) return false;
  }
  return true;
}

// Digits, an optional point with at least one digit on either side, and an
// optional exponent with at least one digit. Returns the decimal exponent of
// the leading non-zero digit (saturated), or nullopt when the syntax fails;
// a value of all zeros reports the lowest exponent.
std::optional<long> decimal_magnitude(std::string_view s) {
  std::size_t i = 0;
  long int_digits = 0, frac_digits = 0;
  long leading = std::numeric_limits<long>::min();  // exponent of the first non-zero digit
  long position = 0;                                // digits before the first non-zero one
  bool seen_nonzero = false;
  while (i < s.size() && is_digit(s[i])) {
    if (!seen_nonzero && s[i] != '0') seen_nonzero = true, position = int_digits;
    ++int_digits, ++i;
  }
  if (seen_nonzero) leading = int_digits - position - 1;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) {
      if (!seen_nonzero && s[i] != '0') seen_nonzero = true, leading = -(frac_digits + 1);
      ++frac_digits, ++i;
    }
  }
  if (int_digits + frac_digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size() || !is_digit(s[i])) return std::nullopt;
    constexpr long cap = 1'000'000'000;
    while (i < s.size() && is_digit(s[i])) {
      exponent = std::min(cap, exponent * 10 + (s[i] - '0'));
      ++i;
    }
    if (negative) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  if (!seen_nonzero) return std::numeric_limits<long>::min();
  return leading + exponent;
}

}  // namespace

std::optional<double> frequency_hz_parser(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && is_split_space(text[begin])) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !is_split_space(text[end])) ++end;
  std::string_view piece = text.substr(begin, end - begin);
  if (piece.empty()) return std::nullopt;

  bool negative = false;
  if (piece.front() == '+' || piece.front() == '-') {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(piece, "inf") || equals_ignoring_case(piece, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(piece, "nan")) {
    return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
  }

  // from_chars alone would also take "nan(...)" and a second sign, and it
  // stops quietly at the first character it cannot read: check the syntax
  // first, then let it do the correct rounding.
  const std::optional<long> magnitude = decimal_magnitude(piece);
  if (!magnitude) return std::nullopt;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value,
                                   std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Correct rounding of a value beyond the double range is infinity, and
    // of one below it zero.
    value = *magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc{} || ptr != piece.data() + piece.size()) {
    return std::nullopt;
  }
  return sign * value;
}

double clamp_reference(double value) {
  if (std::isnan(value)) return std::signbit(value) ? REFERENCE_MIN_HZ : REFERENCE_MAX_HZ;
  return std::clamp(value, REFERENCE_MIN_HZ, REFERENCE_MAX_HZ);
}

}  // namespace varnel::app
