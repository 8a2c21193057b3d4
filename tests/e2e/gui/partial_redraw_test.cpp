// Frames drawn in part, as the window loop draws them (only the rectangles
// that changed, copied to the window without a swap), put on screen exactly
// the pixels of the same frames drawn whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/gui/draw/gl_driver.h"
#include "platform/gui/testing/headless.h"
#include "platform/gui/draw/painter.h"
#include "platform/gui/x11/window_pixels.h"
#include "platform/gui/draw/present.h"
#include "platform/gui/draw/renderer.h"
#include "platform/gui/draw/stroke_image.h"
// X's headers define None and the like, which gtest's own use: after it.
#include "gl_window.h"

namespace gui = varnel::platform::gui;

namespace {

constexpr int kW = 320, kH = 240;

// A tuner-like picture: a gradient, a meter line with a moving marker, a
// changing frequency text, a translucent panel over part of both, and an
// additive stroke (premultiplied colours) and a glow that move.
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
  // A glow drawn as an image, whose pixels change when the wave moves.
  for (ImVec2& p : points) p = ImVec2(p.x, p.y - 6);
  options.feather_px = 6;
  const gui::AdditiveStroke glow[] = {{points, IM_COL32(60, 40, 20, 0), options}};
  gui::draw_additive_strokes_as_cached_image(list, glow, 1);
}

// The same, from the window as the X server holds it.
std::vector<uint32_t> read_window(Display* d, Window w) {
  return gui::read_window_rgb(d, w, kW, kH);
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// As the driver here says (Mesa's llvmpipe: partial copies, strokes as
// images), and as a GPU driver would be presented (whole swaps, strokes as
// triangles), forced on the same driver.
TEST(PartialRedraw, ShowsWhatWholeFramesShow) {
  varnel::test::GlWindow gl("partial redraw", kW, kH);
  ASSERT_TRUE(gl.ready());
  Display* display = gl.display();
  const Window x_window = gl.x_window();
  const gui::Presentation here = gui::current_presentation();
  ASSERT_TRUE(here.partial_copies && here.cpu_stroke_images) << "Mesa's llvmpipe with GLX_MESA_copy_sub_buffer";
  for (const gui::Presentation& presentation : {here, gui::Presentation{}}) {
    SCOPED_TRACE(presentation.partial_copies ? "partial copies" : "whole swaps");
    gui::HeadlessGui g(ImVec2(kW, kH));
    g.data().cpu_stroke_images = presentation.cpu_stroke_images;
    auto renderer = gui::Renderer::create();
    ASSERT_TRUE(renderer) << renderer.error().message();
    std::unique_ptr<gui::Renderer> owned(*renderer);
    Scene scene;
    g.step([&](gui::FrameRequests&) { draw(scene); });  // the body font is rasterised
    gui::FontTexture texture;
    texture.upload(*ImGui::GetIO().Fonts);
    gui::WindowPresenter presenter(gl.window(), presentation);
    EXPECT_EQ(presenter.partial(), presentation.partial_copies);

    const ImVec4 fill(27 / 255.0f, 27 / 255.0f, 27 / 255.0f, 1);
    // The window's first frames bring its size in through swaps.
    do {
      g.step([&](gui::FrameRequests&) { draw(scene); });
      presenter.present(*owned, *g.draw_data(), kW, kH, fill);
    } while (presenter.wants_frame());
    const gui::PixelRect whole{0, 0, kW, kH};
    int partial_frames = 0;
    for (int step = 0; step < 13; ++step) {
      // Each step changes something else: the marker (under the panel at
      // times), the text (a digit, then its length), the note's colour, the
      // stroke; steps 8 and 12 change nothing.
      if (step % 2 == 1) scene.marker += step < 6 ? 7.0f : -13.0f;
      if (step % 3 == 1) scene.frequency = step % 2 ? "110.25 hz" : "109.9 hz";
      if (step % 4 == 2) scene.note_colour = IM_COL32(180 + 6 * step, 255 - 9 * step, 90, 255);
      if (step % 5 == 4) scene.wave += 0.4f;
      if (step == 11) scene = Scene{};
      g.step([&](gui::FrameRequests&) { draw(scene); });
      ImDrawData& data = *g.draw_data();

      const uint64_t pixels = presenter.present(*owned, data, kW, kH, fill);
      if (step > 0 && pixels > 0 && pixels < static_cast<uint64_t>(kW * kH)) ++partial_frames;
      if (step == 8 || step == 12) {
        EXPECT_EQ(pixels, 0u) << "step " << step << " changes nothing";
      }
      const std::vector<uint32_t> shown = read_window(display, x_window);

      // The reference: the same frame drawn whole into the same back buffer
      // (its pixel format rounds blends its own way). The next step starts
      // from it, which is the picture the partial steps must keep.
      owned->render(&data, {&whole, 1}, fill);
      const std::vector<uint32_t> expected = gl.read_back();
      EXPECT_EQ(differing(shown, expected), 0) << "step " << step << " drew " << pixels << " pixels";
    }
    if (presentation.partial_copies) {
      EXPECT_GE(partial_frames, 8) << "most steps change a small part of the picture";
    } else {
      EXPECT_EQ(partial_frames, 0) << "every changed frame is swapped whole";
    }
  }
}

}  // namespace
