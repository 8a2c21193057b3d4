#include "platform/gui/testing/present_check.h"

// Before Xlib, whose macros (Always, Never) would clash with its names.
#include "platform/gui/x11/window_pixels.h"

#include <GL/glx.h>
#include <X11/Xutil.h>

// From GLFW's native-access header, which also wants the XRandR headers.
extern "C" Window glfwGetX11Window(GLFWwindow* window);

#include <vector>

namespace varnel::platform::gui {

PresentCheck::PresentCheck(const std::string& path) : out_(std::fopen(path.c_str(), "a")) {}

PresentCheck::~PresentCheck() {
  if (out_) std::fclose(out_);
}

void PresentCheck::presented(GLFWwindow* window, const std::string& title, Renderer& renderer, ImDrawData& data,
                             int fb_w, int fb_h, ImVec4 fill, bool partial) {
  Display* display = glXGetCurrentDisplay();
  if (!out_ || !display) return;
  // The window may have been made smaller since this frame (a resize under
  // way): reading past its new edge is an X error. That check is skipped.
  const std::vector<uint32_t> shown = read_window_rgb(display, glfwGetX11Window(window), fb_w, fb_h);
  if (shown.empty()) return;
  const PixelRect whole{0, 0, fb_w, fb_h};
  renderer.render(&data, {&whole, 1}, fill);
  const std::vector<uint32_t> drawn = Renderer::read_back_rgb(fb_w, fb_h);
  // A resize that came in while the check ran leaves nothing to compare.
  XWindowAttributes now{};
  if (!XGetWindowAttributes(display, glfwGetX11Window(window), &now) || now.width != fb_w || now.height != fb_h)
    return;
  long differing = 0;
  for (size_t i = 0; i < shown.size() && i < drawn.size(); ++i) differing += shown[i] != drawn[i];
  std::fprintf(out_, "window=%s size=%dx%d partial=%d differing=%ld\n", title.c_str(), fb_w, fb_h, partial ? 1 : 0,
               differing);
  std::fflush(out_);
}

}  // namespace varnel::platform::gui
