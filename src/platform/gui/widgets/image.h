#pragma once
// PNG decoding into 8-bit RGBA pixels (libpng).

#include <cstdint>
#include <span>
#include <vector>

#include "platform/error/error.h"

namespace varnel::platform::gui {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

Result<Image> decode_png(std::span<const unsigned char> bytes);

}  // namespace varnel::platform::gui
