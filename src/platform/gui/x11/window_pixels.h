#pragma once
// What the X server shows of a window, as the checks that compare it with a
// frame drawn whole want it: one word a pixel, R in the low byte, then G and
// B (the layout of GL's RGBA read-back on a little-endian machine, without
// its alpha), rows from the top.

#include <cstdint>
#include <vector>

struct _XDisplay;

namespace varnel::platform::gui {

// The w x h pixels from `window`'s corner; empty when they cannot be read
// (a window made smaller meanwhile: the X error is caught, not fatal).
std::vector<uint32_t> read_window_rgb(_XDisplay* display, unsigned long window, int w, int h);

}  // namespace varnel::platform::gui
