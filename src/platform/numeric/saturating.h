#pragma once
// Float to unsigned conversions that drop the fraction and saturate:
// negative values and NaN give 0, values too large the largest value.
// A plain cast is undefined behaviour outside the target's range.

#include <cmath>
#include <concepts>
#include <limits>

namespace varnel::platform {

template <std::unsigned_integral U, std::floating_point F>
constexpr U saturating_cast(F value) {
  if (!(value > F(0))) return 0;  // negative, zero and NaN
  // The largest value of U as F may round up to 2^bits; compare with >=.
  constexpr F limit = static_cast<F>(std::numeric_limits<U>::max());
  if (value >= limit) return std::numeric_limits<U>::max();
  return static_cast<U>(value);
}

}  // namespace varnel::platform
