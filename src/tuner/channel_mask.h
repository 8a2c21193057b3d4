#pragma once
// The channel selection that a source actually sums.

#include <cstdint>

namespace varnel::tuner {

// `requested` limited to the low `channels` bits (bit i selects channel i).
// An entry with 64 or more channels keeps the whole mask; an entry with none
// gets 0.
constexpr uint64_t effective_mask(uint64_t requested, uint16_t channels) {
  if (channels >= 64) return requested;
  return requested & ((uint64_t{1} << channels) - 1);
}

}  // namespace varnel::tuner
