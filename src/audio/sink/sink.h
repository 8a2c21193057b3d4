#pragma once
// Every sample receiver: one operation taking mono 32-bit samples. The input
// callbacks are generic over it, so the call resolves at build time.

#include <concepts>
#include <span>

namespace varnel::audio::sink {

template <typename S>
concept Sink = requires(S& s, std::span<const float> samples) {
  { s.push(samples) } -> std::same_as<void>;
};

}  // namespace varnel::audio::sink
