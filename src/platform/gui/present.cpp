#include "platform/gui/present.h"

#include <GL/glx.h>
#include <GLFW/glfw3.h>

#include <cstring>

namespace varnel::platform::gui {

namespace {

bool has_extension(const char* list, const char* name) {
  const size_t n = std::strlen(name);
  for (const char* p = list; p && (p = std::strstr(p, name)); p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

}  // namespace

WindowPresenter::WindowPresenter(GLFWwindow* window) : window_(window) {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable) return;
  if (!has_extension(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer"))
    return;
  auto fn = glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
  if (!fn) return;
  copy_ = reinterpret_cast<CopySubBuffer>(fn);
  display_ = display;
  drawable_ = drawable;
}

uint64_t WindowPresenter::present(Renderer& renderer, ImDrawData& data, int fb_w, int fb_h, ImVec4 fill) {
  Damage damage = presented_.damage(data);
  if (damage.empty()) return 0;
  if (damage.whole || !partial()) damage.rects.assign(1, PixelRect{0, 0, fb_w, fb_h});
  renderer.render(&data, damage.rects, fill);
  uint64_t pixels = 0;
  for (const PixelRect& r : damage.rects) pixels += static_cast<uint64_t>(r.area());
  if (!partial()) {
    glfwSwapBuffers(window_);
    return pixels;
  }
  // GLX counts rows from the bottom.
  for (const PixelRect& r : damage.rects) copy_(display_, drawable_, r.x0, fb_h - r.y1, r.x1 - r.x0, r.y1 - r.y0);
  return pixels;
}

}  // namespace varnel::platform::gui
