// The XY figure's stroke as a frame draws it: a 440 Hz tone against its sine,
// 1024 points (9.4 turns laid over one another), a 10-pixel halo with the
// line on it, tessellated and rasterised into one image, in an 800x800 window.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/gui/draw/stroke_image.h"

namespace gui = varnel::platform::gui;

namespace {

std::vector<ImVec2> figure() {
  std::vector<ImVec2> points;
  const float step = 6.2831855f / 48000.0f * 440.0f;
  for (int i = 0; i < 1024; ++i) {
    const float t = step * static_cast<float>(i);
    points.emplace_back(400 + std::sin(t) * 160, 590 + std::sin(t + 0.25f) * 150);
  }
  return points;
}

// The halo (a 10-pixel feather) and the line on it (the usual 1 pixel).
void tessellate(const std::vector<ImVec2>& points, gui::StrokeMesh (&meshes)[2]) {
  gui::StrokeOptions o;
  o.feather_px = 10.0f;
  gui::tessellate_stroke(points, [](const gui::Rect&, ImVec2) { return IM_COL32(10, 20, 27, 0); }, o, meshes[0]);
  o.feather_px = 1.0f;
  gui::tessellate_stroke(points, [](const gui::Rect&, ImVec2) { return IM_COL32(7, 15, 20, 0); }, o, meshes[1]);
}

void BM_TessellateFigure(benchmark::State& state) {
  const std::vector<ImVec2> points = figure();
  gui::StrokeMesh meshes[2];
  for (auto _ : state) {
    tessellate(points, meshes);
    benchmark::DoNotOptimize(meshes[1].vertices.data());
  }
}

// Argument 1: the caches are filled with other data before each pass, as
// the rest of a frame's work leaves them.
void BM_RasterizeFigure(benchmark::State& state) {
  const std::vector<ImVec2> points = figure();
  gui::StrokeMesh meshes[2];
  tessellate(points, meshes);
  const gui::StrokeMesh* both[] = {&meshes[0], &meshes[1]};
  gui::StrokeImage image;
  const gui::PixelRect clip{0, 380, 800, 800};
  std::vector<char> junk(state.range(0) ? 16 << 20 : 0);
  for (auto _ : state) {
    if (!junk.empty()) {
      state.PauseTiming();
      for (size_t i = 0; i < junk.size(); i += 64) junk[i]++;
      state.ResumeTiming();
    }
    gui::rasterize_strokes(both, ImVec2(0, 0), 1.0f, clip, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
  state.counters["kpx"] = static_cast<double>(image.rect.area()) / 1000.0;
}

}  // namespace

BENCHMARK(BM_TessellateFigure)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterizeFigure)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
