#pragma once
// A GL 3.3 core window of a given size under a private Xvfb, for tests that
// draw with the renderer and read back what it drew. Include it last (Xlib
// defines macros such as None that gtest's own headers use).

// Before X's headers, whose macros would clash with its names.
#include "platform/gui/draw/renderer.h"
#include "platform/gui/testing/headless.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GLFW/glfw3.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/x_session.h"

namespace varnel::test {

class GlWindow {
 public:
  GlWindow(const std::string& title, int width, int height)
      : w_(width), h_(height), dir_("varnel-gl") {
    if (!dir_.made()) return;
    xvfb_ = std::make_unique<Xvfb>(dir_.path());
    if (!xvfb_->running()) return;
    setenv("DISPLAY", xvfb_->display().c_str(), 1);
    use_private_user_folders();  // Mesa's shader cache
    if (!glfwInit()) return;
    glfw_ = true;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    window_ = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!window_) return;
    glfwMakeContextCurrent(window_);
    Display* display = glXGetCurrentDisplay();
    for (int i = 0; i < 100 && !x_window_; ++i) {
      glfwPollEvents();
      XSync(display, False);
      x_window_ = detail::find_window(display, DefaultRootWindow(display), title);
    }
  }
  ~GlWindow() {
    if (window_) glfwDestroyWindow(window_);
    if (glfw_) glfwTerminate();
    xvfb_.reset();
  }
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  // The window is up, its context current and its X window found.
  bool ready() const { return window_ && x_window_; }
  GLFWwindow* window() const { return window_; }
  Display* display() const { return glXGetCurrentDisplay(); }
  Window x_window() const { return *x_window_; }

  // The back buffer's RGB, rows top-down, R in the low byte.
  std::vector<uint32_t> read_back() const { return varnel::platform::gui::Renderer::read_back_rgb(w_, h_); }

 private:
  int w_, h_;
  TempDir dir_;  // the X server's
  std::unique_ptr<Xvfb> xvfb_;
  bool glfw_ = false;
  GLFWwindow* window_ = nullptr;
  std::optional<Window> x_window_;
};

// A headless ImGui context of a GlWindow's size that draws into it with the
// renderer and the font texture: frames drawn whole and read back.
class GlCanvas {
 public:
  GlCanvas(const std::string& title, int width, int height)
      : window_(title, width, height), gui_(ImVec2(static_cast<float>(width), static_cast<float>(height))) {
    if (!window_.ready()) {
      failure_ = "no GL window";
      return;
    }
    auto renderer = platform::gui::Renderer::create();
    if (!renderer) {
      failure_ = renderer.error().message();
      return;
    }
    renderer_.reset(*renderer);
    gui_.step([](platform::gui::FrameRequests&) {});  // the body font is rasterised
    texture_.upload(*ImGui::GetIO().Fonts);
    whole_ = {0, 0, width, height};
  }

  // Empty when the window is up and the renderer made, else what failed.
  const std::string& failure() const { return failure_; }
  platform::gui::HeadlessGui& gui() { return gui_; }

  // A frame of what `draw` adds, drawn whole over `fill`: its pixels as
  // GlWindow::read_back gives them.
  template <typename F>
  std::vector<uint32_t> picture(F&& draw, ImVec4 fill) {
    gui_.step([&](platform::gui::FrameRequests&) { draw(); });
    renderer_->render(gui_.draw_data(), {&whole_, 1}, fill);
    return window_.read_back();
  }

 private:
  GlWindow window_;
  platform::gui::HeadlessGui gui_;
  std::string failure_;
  std::unique_ptr<platform::gui::Renderer> renderer_;
  platform::gui::FontTexture texture_;
  platform::gui::PixelRect whole_;
};

}  // namespace varnel::test
