#include "platform/gui/present.h"

#include <GL/glx.h>
#include <GLFW/glfw3.h>
#include <X11/Xutil.h>

// From GLFW's native-access header, which also wants the XRandR headers.
extern "C" Window glfwGetX11Window(GLFWwindow* window);

#include <cstring>
#include <vector>

namespace varnel::platform::gui {

namespace {

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

WindowPresenter::WindowPresenter(GLFWwindow* window, const Presentation& presentation) : window_(window) {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return;
  display_ = display;  // for the present check too
  // Chosen only where the driver lists GLX_MESA_copy_sub_buffer.
  if (!presentation.partial_copies) return;
  auto fn = glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
  if (!fn) return;
  copy_ = reinterpret_cast<CopySubBuffer>(fn);
  drawable_ = drawable;
}

PresentCheck::PresentCheck(const std::string& path) : out_(std::fopen(path.c_str(), "a")) {}

PresentCheck::~PresentCheck() {
  if (out_) std::fclose(out_);
}

void PresentCheck::record(const std::string& window, int w, int h, bool partial, long differing) {
  if (!out_) return;
  std::fprintf(out_, "window=%s size=%dx%d partial=%d differing=%ld\n", window.c_str(), w, h, partial ? 1 : 0,
               differing);
  std::fflush(out_);
}

void WindowPresenter::verify(Renderer& renderer, ImDrawData& data, int fb_w, int fb_h, ImVec4 fill,
                             bool was_partial) {
  auto* display = static_cast<Display*>(display_);
  XSync(display, False);
  // The window may have been made smaller since this frame (a resize under
  // way): reading past its new edge is an X error, which Xlib's own handler
  // answers by ending the program. That check is skipped instead.
  const XErrorHandler previous = XSetErrorHandler(ignore_x_error);
  // The X window itself: the GLX drawable is not one to read from.
  XImage* image = XGetImage(display, glfwGetX11Window(window_), 0, 0, static_cast<unsigned>(fb_w), static_cast<unsigned>(fb_h),
                            AllPlanes, ZPixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (!image) return;
  const PixelRect whole{0, 0, fb_w, fb_h};
  renderer.render(&data, {&whole, 1}, fill);
  std::vector<uint8_t> rgba(static_cast<size_t>(fb_w) * static_cast<size_t>(fb_h) * 4);
  glReadPixels(0, 0, fb_w, fb_h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  // A resize that came in while the check ran leaves nothing to compare.
  XWindowAttributes now{};
  if (!XGetWindowAttributes(display, glfwGetX11Window(window_), &now) || now.width != fb_w || now.height != fb_h) {
    XDestroyImage(image);
    return;
  }
  auto channel = [](unsigned long p, unsigned long mask) {
    return static_cast<int>((p & mask) >> __builtin_ctzl(mask));
  };
  long differing = 0;
  for (int y = 0; y < fb_h; ++y)
    for (int x = 0; x < fb_w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const uint8_t* q = &rgba[(static_cast<size_t>(fb_h - 1 - y) * static_cast<size_t>(fb_w) + x) * 4];
      if (channel(p, image->red_mask) != q[0] || channel(p, image->green_mask) != q[1] ||
          channel(p, image->blue_mask) != q[2])
        ++differing;
    }
  XDestroyImage(image);
  check_->record(title_, fb_w, fb_h, was_partial, differing);
}

uint64_t WindowPresenter::present(Renderer& renderer, ImDrawData& data, int fb_w, int fb_h, ImVec4 fill) {
  if (fb_w != width_ || fb_h != height_) {
    // Mesa's GL takes the window's new size for its back buffer only after
    // a buffer swap: a copy of part of the buffer leaves it at the old size
    // (and counts rows by the old height), and a frame drawn before the
    // swap is drawn at the old size. The frame of the change is drawn whole
    // and swapped, which brings the new size in; the next is drawn whole at
    // that size and swapped too. Whoever asks wants_frame() gets that second
    // frame without a repaint request.
    width_ = fb_w, height_ = fb_h;
    presented_.invalidate();
    swaps_ = 2;
  }
  Damage damage = presented_.damage(data, fill);
  if (damage.empty() && swaps_ == 0) return 0;
  if (damage.whole || !partial() || swaps_ > 0) damage.rects.assign(1, PixelRect{0, 0, fb_w, fb_h});
  renderer.render(&data, damage.rects, fill);
  uint64_t pixels = 0;
  for (const PixelRect& r : damage.rects) pixels += static_cast<uint64_t>(r.area());
  if (!partial() || swaps_ > 0) {
    glfwSwapBuffers(window_);
    // A swap may leave the back buffer undefined (a real swap chain hands
    // over another buffer): partial frames start again from a whole one.
    if (swaps_ > 0 && --swaps_ == 0 && partial()) presented_.invalidate();
  } else {
    // GLX counts rows from the bottom.
    for (const PixelRect& r : damage.rects) copy_(display_, drawable_, r.x0, fb_h - r.y1, r.x1 - r.x0, r.y1 - r.y0);
  }
  if (check_ && display_ && swaps_ == 0) verify(renderer, data, fb_w, fb_h, fill, partial() && !damage.whole);
  return pixels;
}

}  // namespace varnel::platform::gui
