// Strokes rasterised into an image put on screen what GL puts there when it
// draws the strokes' triangles with the coverage shader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/gui/window/gui.h"
#include "platform/gui/testing/headless.h"
#include "platform/gui/draw/painter.h"
#include "platform/gui/draw/renderer.h"
#include "platform/gui/draw/stroke_image.h"
// X's headers define None and the like, which gtest's own use: after it.
#include "gl_window.h"

namespace gui = varnel::platform::gui;

namespace {

constexpr int kW = 320, kH = 240;

struct Figure {
  std::vector<ImVec2> points;
  ImU32 halo, line;  // additive
};

// Three turns of a figure that drifts (they cross and lie close), a turn back
// on itself, and a part outside the clip. Brighter than the tuner's figure,
// so that a pixel given to two triangles or to none shows.
Figure drifting() {
  Figure f{{}, IM_COL32(200, 150, 255, 0), IM_COL32(90, 160, 200, 0)};
  for (int i = 0; i < 300; ++i) {
    const float t = 0.063f * static_cast<float>(i);
    f.points.emplace_back(150 + 90 * std::sin(t) + 0.1f * i, 120 + 70 * std::sin(t * 1.02f + 0.9f));
  }
  f.points.emplace_back(320, 40);
  f.points.emplace_back(200, 45);
  return f;
}

// The corners and cusps of a square wave against a sine, one turn, as bright.
Figure square() {
  Figure f{{}, IM_COL32(200, 150, 255, 0), IM_COL32(90, 160, 200, 0)};
  for (int i = 0; i < 250; ++i) {
    const float t = 0.0257f * static_cast<float>(i);
    f.points.emplace_back(160 + 100 * std::sin(t), std::sin(t + 0.3f) >= 0 ? 60.0f : 180.0f);
  }
  return f;
}

// A halo and the line on it, as the XY figure draws them.
void draw(const Figure& f, bool as_image) {
  gui::context_data()->cpu_stroke_images = as_image;
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilled(ImVec2(0, 0), ImVec2(kW, kH), IM_COL32(20, 22, 26, 255));
  list->PushClipRect(ImVec2(10, 10), ImVec2(300.5f, 230), false);
  gui::StrokeOptions halo, line;
  halo.feather_px = 10.0f;
  const gui::AdditiveStroke strokes[] = {{f.points, f.halo, halo}, {f.points, f.line, line}};
  gui::draw_additive_strokes_as_cached_image(list, strokes, 1);
  list->PopClipRect();
}

TEST(StrokeImageOnGl, ShowsWhatTheStrokesTrianglesShow) {
  varnel::test::GlCanvas canvas("stroke image", kW, kH);
  ASSERT_EQ(canvas.failure(), "");
  const ImVec4 fill(0, 0, 0, 1);
  const struct {
    const char* what;
    Figure figure;
  } cases[] = {{"drifting turns", drifting()}, {"square corners", square()}};
  for (const auto& c : cases) {
    const auto picture = [&](bool as_image) { return canvas.picture([&] { draw(c.figure, as_image); }, fill); };
    const std::vector<uint32_t> triangles = picture(false), image = picture(true);
    // GL rounds each triangle's light to 8 bits as it blends it; the image
    // rounds the sum once. Where a few turns lie over one another that is at
    // most two levels apart; a pixel given to a second triangle, or to none,
    // is twenty apart.
    int lit = 0, worst = 0;
    for (size_t i = 0; i < triangles.size(); ++i) {
      lit += triangles[i] != image[0];
      for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>(triangles[i] >> shift & 0xFF), b = static_cast<int>(image[i] >> shift & 0xFF);
        worst = std::max(worst, std::abs(a - b));
      }
    }
    EXPECT_GT(lit, 8000) << c.what;
    EXPECT_LE(worst, 2) << c.what;
    // Nothing beyond the clip.
    for (int y = 0; y < kH; ++y)
      for (int x = 301; x < kW; ++x) EXPECT_EQ(image[static_cast<size_t>(y * kW + x)], image[0]) << x << ", " << y;
  }
}

}  // namespace
