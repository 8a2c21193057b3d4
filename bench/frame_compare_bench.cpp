// Matching a frame against the one presented before, for frames whose curves
// change all along a plot every pass: five curves on a low floor with a
// narrow peak (the analysis view), or one tall sine (the scope's trace).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/gui/draw/frame_compare.h"
#include "platform/gui/testing/headless.h"

namespace gui = varnel::platform::gui;

namespace {

// One frame's draw data, kept after the frame that made it.
struct Kept {
  std::vector<std::unique_ptr<ImDrawList>> lists;
  std::vector<ImDrawList*> pointers;
  ImDrawData data;
  explicit Kept(const ImDrawData& from) : data(from) {
    for (int n = 0; n < from.CmdListsCount; ++n) {
      lists.emplace_back(from.CmdLists[n]->CloneOutput());
      pointers.push_back(lists.back().get());
    }
    data.CmdLists = pointers.data();
  }
};

Kept frame(gui::HeadlessGui& g, bool sine, float phase) {
  g.step([&](gui::FrameRequests&) {
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    for (float x = 0; x < 800; x += 80) list->AddLine(ImVec2(x, 300), ImVec2(x, 800), IM_COL32(90, 90, 90, 255));
    for (int curve = 0; curve < (sine ? 1 : 5); ++curve) {
      std::vector<ImVec2> points;
      for (float x = 0; x <= 800; x += 1) {
        const float y = sine ? 550 + 240 * std::sin(x / 60 + phase)
                             : 795 - 3 * std::sin(0.7f * x + phase + curve) -
                                   (400 - 50 * curve) * std::exp(-(x - 400) * (x - 400) / 20);
        points.emplace_back(x, y);
      }
      list->AddPolyline(points.data(), static_cast<int>(points.size()), IM_COL32(90, 170, 255, 255), 0, 1.5f);
    }
  });
  return Kept(*g.draw_data());
}

void BM_Damage(benchmark::State& state) {
  gui::HeadlessGui g;
  const bool sine = state.range(0) == 1;
  Kept a = frame(g, sine, 0), b = frame(g, sine, 0.5f);
  gui::DamageTracker presented;
  presented.damage(a.data, ImVec4(0, 0, 0, 1));
  bool flip = false;
  long pixels = 0;
  for (auto _ : state) {
    flip = !flip;
    const gui::Damage d = presented.damage(flip ? b.data : a.data, ImVec4(0, 0, 0, 1));
    pixels = 0;
    for (const gui::PixelRect& r : d.rects) pixels += r.area();
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["kpx"] = static_cast<double>(pixels) / 1000.0;
}
BENCHMARK(BM_Damage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
