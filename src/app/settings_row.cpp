#include "app/settings_row.h"

#include <optional>
#include <string>
#include <variant>

#include <imgui.h>

#include "app/reference_field.h"
#include "app/settings_row_widgets.h"

namespace varnel::app {

namespace {

constexpr const char* INPUT_COMBO_ID = "##input_combo";
constexpr const char* VIEW_COMBO_ID = "##view_combo";
constexpr const char* REFERENCE_FIELD_ID = "##reference_field";

// Channels 1 and 2: what a pick asks for when nothing runs.
constexpr std::uint64_t DEFAULT_MASK = 3;

// The toggles offered for the running input: its entry's channel count, or 1
// when nothing runs or its index lies outside the list.
std::uint16_t toggle_count(const SettingsRowTuner& tuner) {
  const audio::enumerator::InputDevice* running = tuner.running_input();
  if (!running) return 1;
  const auto devices = tuner.devices();
  return running->index < devices.size() ? devices[running->index].channels : 1;
}

// The row's view of the application's tuner.
class TunerRow final : public SettingsRowTuner {
 public:
  explicit TunerRow(tuner::Tuner& tuner) : tuner_(tuner) {}
  std::span<const audio::enumerator::InputDevice> devices() const override { return tuner_.devices; }
  const audio::enumerator::InputDevice* running_input() const override {
    const tuner::Running* running = tuner_.running();
    return running ? &running->stream.input() : nullptr;
  }
  std::uint64_t running_mask() const override {
    const tuner::Running* running = tuner_.running();
    return running ? running->stream.channel_mask() : 0;
  }
  const platform::Error* error() const override { return std::get_if<platform::Error>(&tuner_.state()); }
  float& reference_frequency() override { return tuner_.reference_frequency; }
  std::size_t view_index() const override {
    for (std::size_t i = 0; i < VIEW_ORDER.size(); ++i) {
      if (VIEW_ORDER[i] == tuner_.visualization()) return i;
    }
    return VIEW_ORDER.size() - 1;
  }
  void start(std::size_t index, std::uint64_t mask) override { tuner_.start(index, mask); }
  void set_view_index(std::size_t index) override { tuner_.set_visualization(VIEW_ORDER.at(index)); }

 private:
  tuner::Tuner& tuner_;
};

}  // namespace

void settings_row_ui(tuner::Tuner& tuner, std::atomic<bool>& show_about) {
  TunerRow row(tuner);
  settings_row_contents(row, show_about);
}

void settings_row_contents(SettingsRowTuner& tuner, std::atomic<bool>& show_about) {
  const RowStyle style;
  // The row's least height, whatever it holds.
  ImGui::Dummy(ImVec2(0.0f, ROW_MIN_HEIGHT));
  ImGui::SameLine(0.0f, 0.0f);
  const audio::enumerator::InputDevice* running = tuner.running_input();

  // Interface group.
  row_label("Interface ");
  ImGui::SameLine();
  std::optional<std::size_t> selected_input;
  if (running) selected_input = running->index;
  input_combo(INPUT_COMBO_ID, running ? running->name : std::string("Error"), tuner.devices(),
              selected_input);
  group_gap();

  // Channels group.
  std::uint64_t edited_mask = running ? tuner.running_mask() : DEFAULT_MASK;
  channels_menu(running != nullptr, toggle_count(tuner), edited_mask);
  group_gap();

  // Every frame while running: the tuner's no-op test makes an unchanged
  // request free, and a pick or a toggle takes effect in this frame.
  if (selected_input) tuner.start(*selected_input, edited_mask);

  // Reference group.
  row_label("Reference");
  ImGui::SameLine();
  reference_field(REFERENCE_FIELD_ID, tuner.reference_frequency());
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Reference frequency of A4 in Hz");
  group_gap();

  // Visualization group.
  const std::size_t current_view = tuner.view_index();
  std::size_t view_choice = current_view;
  row_label("Visualization");
  ImGui::SameLine();
  view_combo(VIEW_COMBO_ID, VIEW_TEXTS, view_choice);
  if (view_choice != current_view) tuner.set_view_index(view_choice);
  group_gap();

  // Status icons, read after the start request of this frame.
  const platform::Error* error = tuner.error();
  const std::string* message = error ? &error->message() : nullptr;
  status_icons(show_about, message);
}

}  // namespace varnel::app
