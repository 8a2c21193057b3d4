#include "app/scope_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "imgui_harness.h"

namespace varnel::app {
namespace {

TEST(ScopeSpan, StartAndPointCount) {
  // 440 Hz: a whole 1024 points from within the first period.
  const TraceSpan a440 = scope_span(440.0f, 48000 * 3 + 17, 48000.0f, 4096);
  EXPECT_LT(a440.start, 48000 / 440 + 1);
  EXPECT_EQ(a440.count, 1024u);
  // 12 Hz, 500 samples into a 4000-sample period: the start lies 3500 in,
  // and only what is left of the snapshot is drawn.
  const TraceSpan low = scope_span(12.0f, 500, 48000.0f, 4096);
  EXPECT_NEAR(static_cast<double>(low.start), 3500.0, 1.0);
  EXPECT_EQ(low.count, 4096 - low.start);
  // No note yet, or below 1 Hz: nothing.
  EXPECT_EQ(scope_span(0.0f, 500, 48000.0f, 4096).count, 0u);
  EXPECT_EQ(scope_span(0.5f, 500, 48000.0f, 4096).count, 0u);
}

TEST(ScopePoints, AcrossTheRectangleAtTheScale) {
  std::vector<float> samples(4096, 0.0f);
  samples[1000] = 0.5f;
  const ViewRect rect{ImVec2(100, 200), ImVec2(500, 400)};
  // 48 Hz at 48 kHz: a period of 1000 samples. At position 0 the next whole
  // period begins 1000 samples on.
  const ScopeState state{1.0f, 48.0f, 1.0f};
  const auto points = scope_points(state, samples, 0, 48000.0f, rect);
  ASSERT_EQ(points.size(), 1024u);
  EXPECT_NEAR(points.front().x, 100.0f, 0.01f);
  EXPECT_FLOAT_EQ(points.front().y, 300.0f + 0.5f * 200.0f / 2.0f);  // half the scale, half-height down
  EXPECT_FLOAT_EQ(points[1].y, 300.0f);
  EXPECT_NEAR(points.back().x, 100.0f + 1023.0f * 400.0f / 1024.0f, 0.01f);
  EXPECT_TRUE(scope_points(ScopeState{1.0f, 48.0f, 0.0f}, samples, 0, 48000.0f, rect).empty());
}

}  // namespace
}  // namespace varnel::app
