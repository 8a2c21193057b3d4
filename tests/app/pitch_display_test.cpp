#include "app/pitch_display.h"

#include <cmath>
#include <optional>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/cents_meter.h"
#include "imgui_harness.h"

namespace varnel::app {
namespace {

TEST(CentsMeterGeometry, LineTickAndMarker) {
  const Rect rect{{100.0f, 50.0f}, {300.0f, 90.0f}};
  const auto in_tune = cents_meter_geometry(rect, note_of(440.0f, 440.0f));
  EXPECT_EQ(in_tune.line[0].x, 100.0f);
  EXPECT_EQ(in_tune.line[1].x, 200.0f);
  EXPECT_EQ(in_tune.line[2].x, 300.0f);
  EXPECT_EQ(in_tune.line[1].y, 70.0f);
  EXPECT_EQ(in_tune.tick[0].y, 54.0f);
  EXPECT_EQ(in_tune.tick[2].y, 86.0f);
  ASSERT_TRUE(in_tune.marker);
  EXPECT_EQ(in_tune.marker->from.x, 200.0f);
  EXPECT_EQ(in_tune.marker->from.y, 50.0f);
  EXPECT_EQ(in_tune.marker->to.y, 90.0f);

  const auto quarter_up = cents_meter_geometry(rect, note_of(440.0f * std::exp2(1.0f / 24.0f), 440.0f));
  ASSERT_TRUE(quarter_up.marker);
  EXPECT_NEAR(quarter_up.marker->from.x, 100.0f, 0.01f);  // -50 cents: the left edge

  EXPECT_FALSE(cents_meter_geometry(rect, std::nullopt).marker);
}

// Counts the vertices of the frame drawn in a colour.
int vertices_in(ImU32 colour) {
  int count = 0;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) count += v.col == colour;
  }
  return count;
}

constexpr ImU32 IN_TUNE = IM_COL32(189, 255, 97, 255);
constexpr ImU32 LINE_CENTRE = IM_COL32(188, 188, 188, 0);
constexpr ImU32 TICK_CENTRE = IM_COL32(89, 89, 89, 0);

TEST(PitchDisplay, InTuneA4InGreenWithTheMeter) {
  test::HeadlessImGui ui;
  ui.step([] { pitch_note_and_meter_ui(440.0f, 440.0f, false, true); });
  EXPECT_GT(vertices_in(IN_TUNE), 8);  // the label's glyphs and the marker
  // The stroke's two vertices (its outer edges) at the centre point.
  EXPECT_EQ(vertices_in(LINE_CENTRE), 2);
  EXPECT_EQ(vertices_in(TICK_CENTRE), 2);
}

TEST(PitchDisplay, NoPitchShowsNoNoteColourButTheMeter) {
  test::HeadlessImGui ui;
  ui.step([] { pitch_note_and_meter_ui(std::nullopt, 440.0f, false, true); });
  EXPECT_EQ(vertices_in(IN_TUNE), 0);
  EXPECT_EQ(vertices_in(LINE_CENTRE), 2);
  ui.step([] { pitch_note_and_meter_ui(440.0f, 0.0f, false, true); });
  EXPECT_EQ(vertices_in(IN_TUNE), 0);
}

TEST(PitchDisplay, MeterOutOfViewIsNotPainted) {
  test::HeadlessImGui ui;
  // In a 20-point area the item spacing pushes the meter below the bottom
  // edge; the labels are still drawn.
  ui.step([] {
    ImGui::BeginChild("short", ImVec2(400, 20), false, ImGuiWindowFlags_NoScrollbar);
    pitch_note_and_meter_ui(440.0f, 440.0f, false, true);
    ImGui::EndChild();
  });
  EXPECT_EQ(vertices_in(LINE_CENTRE), 0);
  EXPECT_GT(vertices_in(IN_TUNE), 0);
}

}  // namespace
}  // namespace varnel::app
