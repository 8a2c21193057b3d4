#include "app/xy_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "imgui_harness.h"
#include "platform/gui/draw/stroke_image.h"

namespace varnel::app {
namespace {

TEST(XyView, BrightnessFollowsFadeAndFrequency) {
  struct Case {
    float fade, frequency, brightness;
  };
  const Case cases[] = {{1.0f, 50.0f, 1.0f},   {1.0f, 100.0f, 1.0f}, {1.0f, 440.0f, 100.0f / 440.0f},
                        {1.0f, 1000.0f, 0.1f}, {0.5f, 100.0f, 0.5f}, {0.0f, 100.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(xy_brightness(c.fade, c.frequency), c.brightness, 1e-6f) << c.frequency;
  EXPECT_NEAR(xy_brightness(1.0f, 440.0f), 0.227f, 0.001f);

  EXPECT_EQ(xy_color(kXyHaloLinear, 1.0f), (Rgba8{45, 90, 120, 0}));
  EXPECT_EQ(xy_color(kXyPlainLinear, 1.0f), (Rgba8{30, 60, 80, 0}));
  EXPECT_EQ(xy_color(kXyPlainLinear, 0.0f), Rgba8{});
}

TEST(XyView, InfinitePeriodGivesNoPoints) {
  EXPECT_EQ(xy_span(0.0f, 123456, 48000.0f, 4096).count, 0u);
  const std::vector<float> samples(4096, 0.25f);
  const ViewRect rect{ImVec2(0, 0), ImVec2(400, 200)};
  EXPECT_TRUE(xy_points(ScopeState{1.0f, 0.0f, 1.0f}, samples, 123456, 48000.0f, rect).empty());
  // Hours into a run the phase is still locked to the sample: 48 Hz at
  // 48 kHz, 250 samples past a whole number of periods.
  const TraceSpan far = xy_span(48.0f, 1000ull * 1000 * 1000 * 1000 + 250, 48000.0f, 4096);
  EXPECT_NEAR(static_cast<double>(far.start), 750.0, 1.0);
  EXPECT_EQ(far.count, 1024u);
}

TEST(XyView, FigureShrinksAndFadesWithTheNote) {
  std::vector<float> samples(4096, 0.0f);
  const ViewRect rect{ImVec2(0, 0), ImVec2(1000, 200)};
  const auto widest = [&](float fade) {
    float w = 0;
    for (ImVec2 p : xy_points(ScopeState{fade, 48.0f, 1.0f}, samples, 0, 48000.0f, rect))
      w = std::max(w, std::abs(p.x - 500.0f));
    return w;
  };
  EXPECT_NEAR(widest(1.0f), 200.0f, 0.5f);  // 0.2 x the width each side
  EXPECT_NEAR(widest(0.0f), 180.0f, 0.5f);  // 90 % when faded out
}

// The stroke images the last frame draws.
std::vector<const platform::gui::StrokeImage*> stroke_images() {
  std::vector<const platform::gui::StrokeImage*> images;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawCmd& c : data->CmdLists[l]->CmdBuffer)
      if (const auto serial = platform::gui::stroke_image_serial(c.GetTexID()); serial && c.ElemCount > 0)
        images.push_back(platform::gui::find_stroke_image(*serial));
  return images;
}

TEST(XyView, DrawsTheHaloAndTheLineOnceANoteFadesIn) {
  test::HeadlessImGui ui;
  pipeline::WaveformSnapshot snapshot;
  for (size_t i = 0; i < snapshot.samples.size(); ++i) snapshot.samples[i] = std::sin(0.0576f * i);  // 440 Hz
  snapshot.sample_rate = 48000.0f;
  ui.step([&] { xy_view_ui(snapshot, std::nullopt); });
  EXPECT_TRUE(stroke_images().empty());  // no note yet: no frequency, no light
  for (int i = 0; i < 3; ++i) ui.step([&] { xy_view_ui(snapshot, 440.0f); });
  // One image for the halo and the line on it, of additive light only.
  const auto images = stroke_images();
  ASSERT_EQ(images.size(), 1u);
  ASSERT_NE(images[0], nullptr);
  const platform::gui::StrokeImage& image = *images[0];
  EXPECT_FALSE(image.rect.empty());
  uint32_t lit = 0, brightest = 0;
  for (int y = 0; y < image.rect.y1 - image.rect.y0; ++y)
    for (int x = 0; x < image.rect.x1 - image.rect.x0; ++x) {
      const uint32_t p = image.pixels[static_cast<size_t>(y * image.stride + x)];
      EXPECT_EQ(p >> IM_COL32_A_SHIFT, 0u);
      lit += p != 0;
      brightest = std::max(brightest, p >> IM_COL32_B_SHIFT & 0xFF);
    }
  EXPECT_GT(lit, 1000u);
  // Where the turns and the plain line lie over one another, brighter than
  // one turn's halo at its centre (the halo colour at a tenth).
  EXPECT_GT(brightest, 20u);
  ui.step([&] { EXPECT_FLOAT_EQ(load_scope_state(kXyStateId).fade, 0.3f); });
}

}  // namespace
}  // namespace varnel::app
