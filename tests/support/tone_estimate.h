#pragma once
// The frequency of a clean tone from its rising zero crossings, each placed
// by linear interpolation; the median over short windows, so that a gap in
// the signal does not move it. Far finer than a cent for a clean tone.

#include <span>

namespace varnel::test {

double estimate_tone_hz(std::span<const float> samples, double rate, size_t window = 4800);

}  // namespace varnel::test
