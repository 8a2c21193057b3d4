#include "platform/gui/draw/present.h"

// Before Xlib, whose macros (Always, Never) would clash with its names.
#include "platform/gui/x11/x_errors.h"
#include "platform/log/log.h"

#include <GL/glx.h>
#include <GLFW/glfw3.h>

// From GLFW's native-access header, which also wants the XRandR headers.
extern "C" Window glfwGetX11Window(GLFWwindow* window);

#include <utility>

namespace varnel::platform::gui {

WindowPresenter::WindowPresenter(GLFWwindow* window, const Presentation& presentation) : window_(window) {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return;
  display_ = display;
  // Chosen only where the driver lists GLX_MESA_copy_sub_buffer.
  if (!presentation.partial_copies) return;
  auto fn = glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
  if (!fn) return;
  copy_ = reinterpret_cast<CopySubBuffer>(fn);
  drawable_ = drawable;
}

bool WindowPresenter::copy(std::span<const PixelRect> rects, int fb_w, int fb_h) {
  auto* display = static_cast<Display*>(display_);
  XErrorTrap trap(display);
  // The back buffer took the window's size from the X server at this
  // frame's draw when a swap came before it, and the window may have had a
  // size there that its events have not told yet: a copy counted in the
  // frame's size would reach past that buffer (X answers BadValue) or land
  // at shifted rows. What the window is now is what it was at that draw,
  // unless it changed again since; then the copy fails, and the trap says so.
  // Without a swap the buffer keeps its size, and X clips what lies past a
  // window made smaller since.
  if (!buffer_checked_) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, glfwGetX11Window(window_), &root, &x, &y, &w, &h, &border, &depth) ||
        static_cast<int>(w) != fb_w || static_cast<int>(h) != fb_h)
      return false;
  }
  // GLX counts rows from the bottom.
  for (const PixelRect& r : rects) copy_(display_, drawable_, r.x0, fb_h - r.y1, r.x1 - r.x0, r.y1 - r.y0);
  buffer_checked_ = !trap.failed();
  if (buffer_checked_) return true;
  log::target("varnel::platform::gui").debug("A partial present failed, so it is made whole: {}", trap.error());
  return false;
}

uint64_t WindowPresenter::present(Renderer& renderer, ImDrawData& data, int fb_w, int fb_h, ImVec4 fill) {
  if (fb_w != width_ || fb_h != height_) {
    width_ = fb_w, height_ = fb_h;
    bring_size_in();
  }
  Damage damage = presented_.damage(data, fill);
  if (damage.empty() && swaps_ == 0) return 0;
  const PixelRect whole{0, 0, fb_w, fb_h};
  if (damage.whole || !partial() || swaps_ > 0) damage.rects.assign(1, whole);
  renderer.render(&data, damage.rects, fill);
  uint64_t pixels = 0;
  for (const PixelRect& r : damage.rects) pixels += static_cast<uint64_t>(r.area());
  if (partial() && swaps_ == 0 && !copy(damage.rects, fb_w, fb_h)) {
    // The back buffer has a size of its own: the frame goes whole through
    // a swap, which shows the buffer whatever its size, as at a size change.
    if (pixels != static_cast<uint64_t>(whole.area())) renderer.render(&data, {&whole, 1}, fill);
    pixels = static_cast<uint64_t>(whole.area());
    bring_size_in();
  }
  if (!partial() || swaps_ > 0) {
    glfwSwapBuffers(window_);
    buffer_checked_ = false;
    // A swap may leave the back buffer undefined (a real swap chain hands
    // over another buffer): partial frames start again from a whole one.
    if (swaps_ > 0 && --swaps_ == 0 && partial()) presented_.invalidate();
  }
  if (observer_ && swaps_ == 0)
    observer_->presented(window_, title_, renderer, data, fb_w, fb_h, fill, partial() && !damage.whole);
  return pixels;
}

void WindowPresenter::bring_size_in() {
  // Mesa's GL takes the window's size for its back buffer at the first draw
  // after a buffer swap, and that draw is still laid out in the buffer's old
  // height; a copy of part of the buffer brings no new size in, and a frame
  // drawn before the swap is drawn at the old size. So the frame of the
  // change is drawn whole and swapped, and the next one too; from the one
  // after, frames are drawn in part again where the copies are. Whoever asks
  // wants_frame() gets that second frame without a repaint request.
  presented_.invalidate();
  swaps_ = 2;
}

}  // namespace varnel::platform::gui
