// Frames drawn in part, as the window loop draws them (only the rectangles
// that changed, copied to the window without a swap), put on screen exactly
// the pixels of the same frames drawn whole.
#include <gtest/gtest.h>
// X's headers define None and the like, which gtest's own use: after it.
#include <GL/gl.h>
#include <GL/glx.h>
#include <GLFW/glfw3.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/headless.h"
#include "platform/gui/painter.h"
#include "platform/gui/present.h"
#include "platform/gui/renderer.h"
#include "support/x_session.h"

namespace fs = std::filesystem;
namespace gui = varnel::platform::gui;

namespace {

constexpr int kW = 320, kH = 240;

// A tuner-like picture: a gradient, a meter line with a moving marker, a
// changing frequency text, a translucent panel over part of both, and an
// additive stroke (premultiplied colours) that moves.
struct Scene {
  float marker = 150;
  ImU32 note_colour = IM_COL32(180, 255, 90, 255);
  std::string frequency = "110.3 hz";
  float wave = 0;
};

void draw(const Scene& s) {
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(kW, kH), IM_COL32(10, 10, 12, 255), IM_COL32(10, 10, 12, 255),
                                IM_COL32(40, 40, 48, 255), IM_COL32(40, 40, 48, 255));
  list->AddText(ImVec2(130, 20), s.note_colour, "A2");
  list->AddText(ImVec2(120, 60), IM_COL32(200, 200, 200, 255), s.frequency.c_str());
  list->AddLine(ImVec2(20, 160), ImVec2(300, 160), IM_COL32(255, 255, 255, 120), 1.0f);
  list->AddLine(ImVec2(s.marker, 120), ImVec2(s.marker, 200), s.note_colour, 3.0f);
  list->AddRectFilled(ImVec2(100, 50), ImVec2(200, 170), IM_COL32(30, 60, 90, 110), 6.0f);
  std::vector<ImVec2> points;
  for (int i = 0; i <= 40; ++i)
    points.emplace_back(20 + 7 * i, 215 + 12 * std::sin(0.3f * i + s.wave));
  gui::StrokeOptions options;
  options.width = 2;
  gui::draw_stroke(list, points, [](const gui::Rect&, ImVec2) { return IM_COL32(40, 90, 160, 0); }, options);
}

// RGB rows top-down from the back buffer.
std::vector<uint32_t> read_gl() {
  std::vector<uint32_t> rgba(kW * kH), out(kW * kH);
  glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) out[y * kW + x] = rgba[(kH - 1 - y) * kW + x] & 0xFFFFFF;  // little-endian: R low
  return out;
}

// The same, from the window as the X server holds it.
std::vector<uint32_t> read_window(Display* d, Window w) {
  XSync(d, False);
  std::vector<uint32_t> out(kW * kH);
  XImage* image = XGetImage(d, w, 0, 0, kW, kH, AllPlanes, ZPixmap);
  if (!image) return {};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const uint32_t r = (p & image->red_mask) >> __builtin_ctzl(image->red_mask);
      const uint32_t g = (p & image->green_mask) >> __builtin_ctzl(image->green_mask);
      const uint32_t b = (p & image->blue_mask) >> __builtin_ctzl(image->blue_mask);
      out[y * kW + x] = r | g << 8 | b << 16;
    }
  XDestroyImage(image);
  return out;
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(PartialRedraw, ShowsWhatWholeFramesShow) {
  const fs::path dir = fs::temp_directory_path() / ("varnel_partial_" + std::to_string(getpid()));
  fs::create_directories(dir);
  varnel::test::Xvfb xvfb(dir);
  ASSERT_TRUE(xvfb.running());
  setenv("DISPLAY", xvfb.display().c_str(), 1);
  varnel::test::use_private_user_folders();  // Mesa's shader cache
  ASSERT_TRUE(glfwInit());
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(kW, kH, "partial redraw", nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  glfwMakeContextCurrent(window);
  Display* display = glXGetCurrentDisplay();
  std::optional<Window> x_window;
  for (int i = 0; i < 100 && !x_window; ++i) {
    glfwPollEvents();
    XSync(display, False);
    x_window = varnel::test::detail::find_window(display, DefaultRootWindow(display), "partial redraw");
  }
  ASSERT_TRUE(x_window);

  {
    gui::HeadlessGui g(ImVec2(kW, kH));
    auto renderer = gui::Renderer::create();
    ASSERT_TRUE(renderer) << renderer.error().message();
    std::unique_ptr<gui::Renderer> owned(*renderer);
    Scene scene;
    g.frame([&](gui::Frame&) { draw(scene); });  // the body font is rasterised
    gui::FontTexture texture;
    texture.upload(*ImGui::GetIO().Fonts);
    gui::WindowPresenter presenter(window);
    ASSERT_TRUE(presenter.partial()) << "Mesa's GLX offers GLX_MESA_copy_sub_buffer";

    const ImVec4 fill(27 / 255.0f, 27 / 255.0f, 27 / 255.0f, 1);
    // The window's first frames bring its size in through swaps.
    do {
      g.frame([&](gui::Frame&) { draw(scene); });
      presenter.present(*owned, *g.draw_data(), kW, kH, fill);
    } while (presenter.wants_frame());
    const gui::PixelRect whole{0, 0, kW, kH};
    int partial_frames = 0;
    for (int step = 0; step < 12; ++step) {
      // Each step changes something else: the marker (under the panel at
      // times), the text (a digit, then its length), the note's colour, the stroke.
      if (step % 2 == 1) scene.marker += step < 6 ? 7.0f : -13.0f;
      if (step % 3 == 1) scene.frequency = step % 2 ? "110.25 hz" : "109.9 hz";
      if (step % 4 == 2) scene.note_colour = IM_COL32(180 + 6 * step, 255 - 9 * step, 90, 255);
      if (step % 5 == 4) scene.wave += 0.4f;
      if (step == 11) scene = Scene{};
      g.frame([&](gui::Frame&) { draw(scene); });
      ImDrawData& data = *g.draw_data();

      const uint64_t pixels = presenter.present(*owned, data, kW, kH, fill);
      if (step > 0 && pixels > 0 && pixels < static_cast<uint64_t>(kW * kH)) ++partial_frames;
      const std::vector<uint32_t> shown = read_window(display, *x_window);

      // The reference: the same frame drawn whole into the same back buffer
      // (its pixel format rounds blends its own way). The next step starts
      // from it, which is the picture the partial steps must keep.
      owned->render(&data, {&whole, 1}, fill);
      const std::vector<uint32_t> expected = read_gl();
      EXPECT_EQ(differing(shown, expected), 0) << "step " << step << " drew " << pixels << " pixels";
    }
    EXPECT_GE(partial_frames, 8) << "most steps change a small part of the picture";
  }
  glfwDestroyWindow(window);
  glfwTerminate();
  fs::remove_all(dir);
}

}  // namespace
