#pragma once
// The feather's coverage rule (painter.h), once: for one pixel and for
// four at a time, as the CPU rasteriser (stroke_image.cpp) sums it. The
// renderer's feather shader (renderer.cpp) is its GLSL twin.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace varnel::platform::gui::feather {

// Four pixels' values in the compiler's vectors (SSE here).
using Lanes = float __attribute__((vector_size(16)));
using Mask = int32_t __attribute__((vector_size(16)));

inline Lanes bits_and(Lanes v, Mask m) { return reinterpret_cast<Lanes>(reinterpret_cast<Mask>(v) & m); }

inline float abs_of(float v) { return std::fabs(v); }
inline Lanes abs_of(Lanes v) { return bits_and(v, Mask{} + 0x7FFFFFFF); }

inline float unit_clamp(float v) { return std::clamp(v, 0.0f, 1.0f); }
// The vector min and max where there are such (the generic form compiles
// to three selects each).
inline Lanes unit_clamp(Lanes v) {
#if defined(__SSE__)
  return __builtin_ia32_minps(__builtin_ia32_maxps(v, Lanes{}), Lanes{} + 1.0f);
#else
  const Lanes zero{}, one = zero + 1.0f;
  v = v > zero ? v : zero;
  return v < one ? v : one;
#endif
}

// The coverage at a point of a stroke whose UV there is (u, v): |u| its
// place across the stroke and v the outer half-width, in feathers. 1 over
// the core, falling to 0 across the feather.
template <typename T>
T coverage(T u, T v) {
  return unit_clamp(v - abs_of(u));
}

}  // namespace varnel::platform::gui::feather
