#include "app/reference_field.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <imgui.h>

#include "imgui_harness.h"

namespace varnel::app {
namespace {

class ReferenceFieldTest : public ::testing::Test {
 protected:
  // Draws one frame with the field and remembers where it lies.
  bool draw() {
    bool changed = false;
    ui_.step([&] {
      changed = reference_field("##reference", reference_);
      min_ = ImGui::GetItemRectMin();
      max_ = ImGui::GetItemRectMax();
    });
    return changed;
  }
  ImVec2 centre() const { return ImVec2((min_.x + max_.x) / 2, (min_.y + max_.y) / 2); }

  // Press, release without moving: the field turns into its text editor.
  void click_to_edit() {
    draw();
    ui_.move_to(centre());
    draw();
    ui_.press();
    draw();
    ui_.release();
    draw();
    draw();  // the editor takes over from the next frame on
  }

  test::HeadlessImGui ui_;
  float reference_ = 440.0f;
  ImVec2 min_, max_;
};

TEST_F(ReferenceFieldTest, OutOfRangeValuesAreClampedAndWrittenBackWhenDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float stored, drawn;
  } cases[] = {{50.0f, 100.0f}, {5000.0f, 1000.0f}, {inf, 1000.0f},
               {-inf, 100.0f},  {nan, 1000.0f},     {-nan, 100.0f}};
  for (const auto& c : cases) {
    reference_ = c.stored;
    EXPECT_TRUE(draw());
    EXPECT_EQ(reference_, c.drawn) << c.stored;
  }
  reference_ = 440.0f;
  EXPECT_FALSE(draw());
  EXPECT_EQ(reference_, 440.0f);
}

TEST_F(ReferenceFieldTest, DragMovesOneHertzPerPoint) {
  draw();
  ui_.move_to(centre());
  draw();
  ui_.press();
  draw();
  const ImVec2 start = centre();
  for (int step = 1; step <= 4; ++step) {
    ui_.move_to(ImVec2(start.x + 5.0f * step, start.y));
    draw();
  }
  EXPECT_EQ(reference_, 460.0f);
  // Dragging far past the end stops at 1000.
  ui_.move_to(ImVec2(start.x + 5000.0f, start.y));
  draw();
  EXPECT_EQ(reference_, 1000.0f);
  ui_.release();
  draw();
}

TEST_F(ReferenceFieldTest, TypedTextAppliesAtOnceWhenItGivesAValue) {
  click_to_edit();
  ASSERT_EQ(reference_, 440.0f);
  ui_.type("442");  // replaces the selected "440 Hz"
  draw();
  EXPECT_EQ(reference_, 442.0f);
  ui_.type("Hz");  // "442Hz" gives no value: unchanged
  draw();
  EXPECT_EQ(reference_, 442.0f);
}

TEST_F(ReferenceFieldTest, TypedValuesAreStoredAsTheNearestFloatAndClamped) {
  click_to_edit();
  ui_.type("440.1");
  draw();
  EXPECT_EQ(reference_, 440.1f);
  ui_.type("0000");  // 440.10000
  draw();
  EXPECT_EQ(reference_, 440.1f);

  reference_ = 440.0f;
  click_to_edit();
  ui_.type("5000");
  draw();
  EXPECT_EQ(reference_, 1000.0f);
}

}  // namespace
}  // namespace varnel::app
