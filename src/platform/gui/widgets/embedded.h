#pragma once
// Files built into the binary (see module.cmake beside this header).

#include <span>

namespace varnel::embedded {
// DejaVu Sans, TrueType.
std::span<const unsigned char> dejavu_sans_ttf();
// The window icon: a 256 x 256 RGBA PNG.
std::span<const unsigned char> icon_png();
}  // namespace varnel::embedded
