#pragma once
// Runs the pitch detector over a ring that a live source keeps filling, as
// the analysis thread does: a copy of the newest window, then one pass, for
// a number of passes; returns the median of the pitches the passes reported
// (a sound server may drop a few milliseconds now and then, and the passes
// over such a gap are outvoted), or nothing when none reported one.

#include <chrono>
#include <optional>

#include "audio/ringbuffer/ring_buffer.h"

namespace varnel::test {

std::optional<float> ring_pitch(const audio::ringbuffer::SharedRingBuffer& ring, float rate, int passes = 25,
                                std::chrono::milliseconds interval = std::chrono::milliseconds(25));

}  // namespace varnel::test
