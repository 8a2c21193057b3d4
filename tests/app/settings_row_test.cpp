/*
 * Drives settings_row_contents through a fake tuner in the headless UI. Each test finds a widget
 * by sweeping the pointer along the row, opens its popup and clicks a popup line. It then checks
 * the start requests, view changes and flags the row produces. Starts that would change nothing
 * are counted apart, so the tests can tell repeated per-frame requests from real restarts.
 */
#include "app/settings_row.h"

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "imgui_harness.h"

namespace varnel::app {
namespace {

using audio::enumerator::DeviceSource;
using audio::enumerator::InputDevice;

// A tuner that runs what it is asked to, limited to the entry's channels,
// or fails with a set error.
class FakeTuner : public SettingsRowTuner {
 public:
  // "Dead" has zero channels and "USB" has four. Entry 0 is the one running at setup.
  std::vector<InputDevice> list{
      {DeviceSource{0, true}, "Default", 0, 2},
      {DeviceSource{1, false}, "Dead", 1, 0},
      {DeviceSource{2, false}, "USB", 2, 4},
  };
  std::optional<InputDevice> running;
  std::uint64_t mask = 0;
  std::optional<platform::Error> failure;
  float reference = 440.0f;
  std::size_t view = 3;
  // Only requests that changed the running entry or mask are recorded here. Requests that match
  // what already runs are counted in no_op_starts.
  std::vector<std::pair<std::size_t, std::uint64_t>> starts;  // requests that did something
  int no_op_starts = 0;
  std::vector<std::size_t> view_calls;
  std::optional<platform::Error> next_start_fails;

  std::span<const InputDevice> devices() const override { return list; }
  const InputDevice* running_input() const override { return running ? &*running : nullptr; }
  std::uint64_t running_mask() const override { return mask; }
  const platform::Error* error() const override { return failure ? &*failure : nullptr; }
  float& reference_frequency() override { return reference; }
  std::size_t view_index() const override { return view; }
  // A request for the running entry and mask does nothing. Any other request is recorded first. If
  // a failure is queued, it stops the input and becomes the error. Otherwise the entry runs with
  // the mask cut to its channels: USB has four, so mask 3 stays 3.
  void start(std::size_t index, std::uint64_t wanted) override {
    if (running && running->index == index && mask == wanted) {
      ++no_op_starts;
      return;
    }
    starts.emplace_back(index, wanted);
    if (next_start_fails) {
      running.reset();
      failure = std::exchange(next_start_fails, std::nullopt);
      return;
    }
    // at() throws for an index outside the list instead of reading past it.
    running = list.at(index);
    const unsigned channels = running->channels;
    // Shifting a 64-bit value by 64 or more is undefined, so entries with that many channels keep
    // the whole mask.
    mask = channels >= 64 ? wanted : wanted & ((std::uint64_t{1} << channels) - 1);
    failure.reset();
  }
  void set_view_index(std::size_t index) override {
    view_calls.push_back(index);
    view = index;
  }
};

class SettingsRowTest : public ::testing::Test {
 protected:
  // Every test starts with "Default" running on channels 1 and 2 (mask 3).
  void SetUp() override {
    tuner_.running = tuner_.list[0];
    tuner_.mask = 3;
  }
  std::function<void()> body() {
    return [this] { settings_row_contents(tuner_, show_about_); };
  }
  // The centre height of the row.
  float row_y() const { return ImGui::GetStyle().WindowPadding.y + ImGui::GetFontSize() / 2; }
  // One frame is drawn first so the test window exists; id_of looks it up by name.
  ImVec2 find(const char* str_id) {
    ui_.step(body());
    const ImVec2 at = ui_.find_item(test::HeadlessImGui::id_of(str_id), row_y(), body());
    EXPECT_GE(at.x, 0.0f) << str_id << " not found";
    return at;
  }
  void open(ImVec2 at) {
    ui_.click(at, body());
    ui_.step(body());  // a popup placed anew settles in its second frame
    ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  }
  void click_popup_line(int i) { ui_.click(test::HeadlessImGui::popup_line_centre(i), body()); }

  test::HeadlessImGui ui_;
  FakeTuner tuner_;
  std::atomic<bool> show_about_{false};
};

// frame_text draws one frame and the loop draws five more. All six request the running entry and
// mask again, so six no-op starts and no real ones.
TEST_F(SettingsRowTest, RunningInputIsShownAndEveryFrameRequestsANoOpStart) {
  const std::string text = ui_.frame_text(body());
  EXPECT_NE(text.find("Interface"), std::string::npos);
  EXPECT_NE(text.find("Default"), std::string::npos);
  EXPECT_NE(text.find("440 Hz"), std::string::npos);
  EXPECT_NE(text.find("None"), std::string::npos);
  EXPECT_EQ(text.find("Error"), std::string::npos);
  EXPECT_EQ(text.find("\xE2\x9A\xA0"), std::string::npos);  // no warning sign
  for (int i = 0; i < 5; ++i) ui_.step(body());
  EXPECT_TRUE(tuner_.starts.empty());
  EXPECT_EQ(tuner_.no_op_starts, 6);
}

// The current mask 3 is carried over to the newly picked entry.
TEST_F(SettingsRowTest, PickingAnotherEntryStartsItInTheSameFrame) {
  open(find("##input_combo"));
  click_popup_line(2);  // "USB"
  ASSERT_EQ(tuner_.starts.size(), 1u);
  EXPECT_EQ(tuner_.starts[0], (std::pair<std::size_t, std::uint64_t>{2, 3}));
  EXPECT_EQ(tuner_.running->name, "USB");
  // Picking it again changes nothing.
  open(find("##input_combo"));
  click_popup_line(2);
  EXPECT_EQ(tuner_.starts.size(), 1u);
}

TEST_F(SettingsRowTest, ToggleClickRestartsWithTheFlippedMask) {
  open(find("Channels"));
  click_popup_line(1);  // toggle "2"
  ASSERT_EQ(tuner_.starts.size(), 1u);
  EXPECT_EQ(tuner_.starts[0], (std::pair<std::size_t, std::uint64_t>{0, 1}));
  click_popup_line(0);  // the menu is still open: toggle "1"
  ASSERT_EQ(tuner_.starts.size(), 2u);
  EXPECT_EQ(tuner_.starts[1], (std::pair<std::size_t, std::uint64_t>{0, 0}));
}

// The widget positions are found while the row is in its normal state. The row is then put into
// the error state: nothing running, mask 1, a set error.
TEST_F(SettingsRowTest, ErrorStateShowsErrorAndWarningAndAPickAsksForChannelsOneAndTwo) {
  const ImVec2 channels = find("Channels");
  const ImVec2 combo = find("##input_combo");
  tuner_.running.reset();
  tuner_.mask = 1;
  tuner_.failure = platform::Error("No such device", {"ALSA: open failed"});
  tuner_.no_op_starts = 0;

  const std::string text = ui_.frame_text(body());
  EXPECT_NE(text.find("Error"), std::string::npos);
  EXPECT_NE(text.find("\xE2\x9A\xA0"), std::string::npos);
  // The sign, just left of the button, tells the error's own message only.
  const float right = ImGui::GetIO().DisplaySize.x - ImGui::GetStyle().WindowPadding.x;
  const float button_width = ImGui::CalcTextSize("\xE2\x84\xB9").x + 4.0f;
  // Right edge minus the button (its text width plus 4), the item spacing and 2 more points puts
  // the pointer just left of the button.
  ui_.move_to(ImVec2(right - button_width - ImGui::GetStyle().ItemSpacing.x - 2.0f, row_y()));
  ui_.step(body());
  ui_.step(body());
  ui_.step(body());
  // ImGui names its first tooltip window "##Tooltip_00". It appears only after the pointer has
  // rested over the sign for the frames drawn above.
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_TRUE(tooltip && tooltip->Active);
  // The tooltip holds just the message: its content is that text's width.
  EXPECT_FLOAT_EQ(tooltip->ContentSize.x, ImGui::CalcTextSize("No such device").x);
  ui_.move_to(ImVec2(400, 400));
  for (int i = 0; i < 3; ++i) ui_.step(body());
  EXPECT_TRUE(tuner_.starts.empty());  // no requests in the error state
  EXPECT_EQ(tuner_.no_op_starts, 0);

  // The disabled menu button opens nothing.
  ui_.click(channels, body());
  ui_.step(body());
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));

  // Picking an entry from the error state asks for mask 3, not the stored mask 1. The successful
  // start clears the error.
  open(combo);
  click_popup_line(2);
  ASSERT_EQ(tuner_.starts.size(), 1u);
  EXPECT_EQ(tuner_.starts[0], (std::pair<std::size_t, std::uint64_t>{2, 3}));
  EXPECT_EQ(tuner_.error(), nullptr);
}

// View index 3 is "None", the current view. Choosing it again calls nothing, and choosing "Scope"
// calls set_view_index once even across later frames.
TEST_F(SettingsRowTest, ViewChoiceCallsSetVisualizationOnce) {
  open(find("##view_combo"));
  click_popup_line(3);  // "None", the current view
  EXPECT_TRUE(tuner_.view_calls.empty());
  open(find("##view_combo"));
  click_popup_line(1);  // "Scope"
  ui_.step(body());
  ui_.step(body());
  EXPECT_EQ(tuner_.view_calls, (std::vector<std::size_t>{1}));
  EXPECT_NE(ui_.frame_text(body()).find("Scope"), std::string::npos);
}

// A single drawn frame writes the clamped value (100) back into the tuner.
TEST_F(SettingsRowTest, RestoredReferenceOutOfRangeIsClampedWhenDrawn) {
  tuner_.reference = 50.0f;
  ui_.step(body());
  EXPECT_EQ(tuner_.reference, 100.0f);
}

// The info button sits at the right edge of the row, so a click 3 points inside that edge hits it.
TEST_F(SettingsRowTest, InfoButtonSetsShowAbout) {
  const float right = ImGui::GetIO().DisplaySize.x - ImGui::GetStyle().WindowPadding.x;
  ui_.step(body());
  ui_.click(ImVec2(right - 3.0f, row_y()), body());
  EXPECT_TRUE(show_about_.load());
}

}  // namespace
}  // namespace varnel::app
