#pragma once
// What the reference field shows and accepts: the value with its unit, and a
// strict reading of typed text. Exactly this, rather than printf formats, so
// the field never shows a rounded value nor accepts a localised one.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace varnel::app {

inline constexpr double REFERENCE_MIN_HZ = 100.0;
inline constexpr double REFERENCE_MAX_HZ = 1000.0;

// "{} Hz" with the shortest decimal that reads back as the same double, in
// positional notation. The suggested decimal range is ignored.
std::string frequency_hz_formatter(double value, std::pair<std::size_t, std::size_t> decimals = {});

// The first piece of the text between ASCII white space (not vertical tab),
// read as a decimal float or inf/infinity/nan in any case, with an optional
// sign; correctly rounded. Any other first piece, or none, gives no value.
std::optional<double> frequency_hz_parser(std::string_view text);

// Clamps into 100..1000 in the total order of doubles: infinities go to their
// end, and NaN to the end its sign bit points at.
double clamp_reference(double value);

}  // namespace varnel::app
