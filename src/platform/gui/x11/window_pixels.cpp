/*
 * Reads a window's pixels from the X server and repacks them into the layout the header describes.
 * The read happens under an XErrorTrap, so a request the server refuses yields an empty vector
 * rather than a logged error. Each pixel's red, green and blue are found through the image's own
 * channel masks, so the server's pixel format does not matter.
 */
#include "platform/gui/x11/window_pixels.h"

// Before Xlib, whose macros (Always, Never) would clash with its names.
#include "platform/gui/x11/x_errors.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>

namespace varnel::platform::gui {

std::vector<uint32_t> read_window_rgb(_XDisplay* display, unsigned long window, int w, int h) {
  if (w <= 0 || h <= 0) return {};
  XImage* image = nullptr;
  {
    XErrorTrap trap(display);
    image = XGetImage(display, window, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
    // Calling failed() syncs with the server, so an error from this XGetImage is known before the
    // trap ends. An image returned despite such an error is thrown away, and the empty result
    // follows.
    if (trap.failed() && image) XDestroyImage(std::exchange(image, nullptr));
  }
  if (!image) return {};
  const auto channel = [](unsigned long p, unsigned long mask) {
    // The shift is the mask's count of trailing zero bits, which brings the channel down to bit 0.
    // For example, red_mask 0x00FF0000 gives a shift of 16, so pixel 0x00123456 yields red 0x12.
    return static_cast<uint32_t>((p & mask) >> __builtin_ctzl(mask));
  };
  std::vector<uint32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          channel(p, image->red_mask) | channel(p, image->green_mask) << 8 | channel(p, image->blue_mask) << 16;
    }
  XDestroyImage(image);
  return out;
}

}  // namespace varnel::platform::gui
