/*
 * Decodes a PNG held in memory with libpng's simplified API: the header read gives the width and
 * height, the format is then set to RGBA, and a buffer sized from both receives the pixels.
 */
#include "platform/gui/widgets/image.h"

#include <png.h>

namespace varnel::platform::gui {

Result<Image> decode_png(std::span<const unsigned char> bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    return Error(std::string("Could not decode PNG: ") + img.message);
  img.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = static_cast<int>(img.width);
  out.height = static_cast<int>(img.height);
  // PNG_IMAGE_SIZE reads the format set above, so this is width * height * 4 bytes.
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return Error("Could not decode PNG: " + msg);
  }
  return out;
}

}  // namespace varnel::platform::gui
