/*
 * Tests the per-frame update of a scope's fade, followed frequency and peak, and that each view's
 * state survives between frames of the headless context under its own id.
 */
#include "app/scope_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "imgui_harness.h"

namespace varnel::app {
namespace {

TEST(ScopeState, FadeFrequencyAndPeak) {
  const std::vector<float> loud = {0.2f, -1.2f, 0.5f};  // m = 1.8
  const std::vector<float> quiet = {0.9f, -0.3f};       // m = 1.35
  struct Case {
    ScopeState before;
    std::optional<float> target;
    std::vector<float> samples;
    ScopeState after;
  };
  // In these cases m is 1.5 × the largest sample magnitude. The peak jumps to m when it starts at
  // zero or when m exceeds 1.5 × the peak. Otherwise it moves 10 % toward m: 1.0 + 0.1 × (1.35 −
  // 1.0) = 1.035.
  const Case cases[] = {
      {{0.0f, 0.0f, 0.0f}, 440.0f, loud, {0.1f, 440.0f, 1.8f}},     // first frame: jump to m
      {{0.95f, 440.0f, 1.0f}, 220.0f, loud, {1.0f, 220.0f, 1.8f}},  // above 1.5 x: jump
      {{0.05f, 440.0f, 1.0f}, std::nullopt, quiet, {0.0f, 440.0f, 1.035f}},  // 10 % towards m
      {{0.5f, 440.0f, 1.0f}, std::nullopt, {}, {0.4f, 440.0f, 0.9f}},        // silence decays
  };
  for (const Case& c : cases) {
    ScopeState s = c.before;
    update_scope_state(s, c.target, c.samples);
    EXPECT_FLOAT_EQ(s.fade, c.after.fade);
    EXPECT_EQ(s.frequency, c.after.frequency);
    EXPECT_FLOAT_EQ(s.peak, c.after.peak);
  }
}

TEST(ScopeState, KeptPerViewInTheWindowAcrossFrames) {
  test::HeadlessImGui ui;
  ui.step([] {
    EXPECT_EQ(load_scope_state(kXyStateId).peak, 0.0f);  // zeros on first use
    store_scope_state(kXyStateId, ScopeState{0.3f, 440.0f, 1.5f});
  });
  ui.step([] {
    const ScopeState xy = load_scope_state(kXyStateId);
    EXPECT_EQ(xy.fade, 0.3f);
    EXPECT_EQ(xy.frequency, 440.0f);
    EXPECT_EQ(xy.peak, 1.5f);
    EXPECT_EQ(load_scope_state(kScopeStateId).frequency, 0.0f);  // the other view's own record
  });
}

}  // namespace
}  // namespace varnel::app
