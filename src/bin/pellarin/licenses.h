#pragma once
// LICENSES: the licence texts of the packages whose code is in this program,
// made at build time from the program's own link (licenses.cmake beside this
// header) and built into it.

#include <span>

namespace varnel::embedded {
std::span<const unsigned char> licenses();
}  // namespace varnel::embedded
