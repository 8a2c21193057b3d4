#include "app/settings_row_widgets.h"

#include <algorithm>
#include <cfloat>
#include <string>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "app/note.h"
#include "platform/gui/theme.h"

namespace varnel::app {

namespace {

constexpr const char* INFO_SIGN = "\xE2\x84\xB9";     // U+2139 INFORMATION SOURCE
constexpr const char* WARNING_SIGN = "\xE2\x9A\xA0";  // U+26A0 WARNING SIGN
constexpr const char* CHANNELS_POPUP = "##channels_menu";

// The toolkit's default width of a combo box; wider when its text needs it.
constexpr float COMBO_MIN_WIDTH = 100.0f;

float combo_width(const char* shown) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float needed = ImGui::CalcTextSize(shown).x + style.FramePadding.x * 2.0f +
                       ImGui::GetFrameHeight();  // the arrow's square
  return std::max(COMBO_MIN_WIDTH, needed);
}


}  // namespace

RowStyle::RowStyle() {
  const ImVec4 transparent(0, 0, 0, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_Button, transparent);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, transparent);
  ImGui::PushStyleColor(ImGuiCol_Border, transparent);
}

RowStyle::~RowStyle() {
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
}

float group_gap_width() { return snap_space(4.0f * MENU_SPACING); }

void group_gap() {
  ImGui::SameLine(0.0f, 0.0f);
  ImGui::Dummy(ImVec2(group_gap_width(), 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
}

void input_combo(const char* str_id, const std::string& shown,
                 std::span<const audio::enumerator::InputDevice> devices,
                 std::optional<std::size_t>& selected_input) {
  ImGui::SetNextItemWidth(combo_width(shown.c_str()));
  if (!ImGui::BeginCombo(str_id, shown.c_str())) return;
  for (const auto& device : devices) {
    ImGui::PushID(static_cast<int>(device.index));
    if (device.channels == 0) {
      ImGui::TextUnformatted(device.name.c_str());
    } else {
      const bool selected = selected_input == device.index;
      if (ImGui::Selectable(device.name.c_str(), selected) && !selected) selected_input = device.index;
    }
    ImGui::PopID();
  }
  ImGui::EndCombo();
}

void channels_menu(bool enabled, std::uint16_t toggles, std::uint64_t& edited_mask) {
  ImGui::BeginDisabled(!enabled);
  if (ImGui::Button("Channels")) ImGui::OpenPopup(CHANNELS_POPUP);
  const ImVec2 below(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
  ImGui::EndDisabled();

  ImGui::SetNextWindowPos(below, ImGuiCond_Appearing);
  // Taller lists than the window scroll.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0),
                                      ImVec2(FLT_MAX, std::max(ImGui::GetIO().DisplaySize.y - below.y, 1.0f)));
  if (!ImGui::BeginPopup(CHANNELS_POPUP)) return;
  // Channels past the 64th have no bit in the mask and are not offered.
  const unsigned n = std::min<unsigned>(toggles, 64);
  for (unsigned i = 0; i < n; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const std::string label = std::to_string(i + 1);
    if (ImGui::Selectable(label.c_str(), (edited_mask & bit) != 0, ImGuiSelectableFlags_DontClosePopups)) {
      edited_mask ^= bit;
    }
  }
  ImGui::EndPopup();
}

void view_combo(const char* str_id, std::span<const std::string_view> texts, std::size_t& choice) {
  const std::string shown(choice < texts.size() ? texts[choice] : std::string_view{});
  ImGui::SetNextItemWidth(combo_width(shown.c_str()));
  if (!ImGui::BeginCombo(str_id, shown.c_str())) return;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string text(texts[i]);
    const bool selected = i == choice;
    if (ImGui::Selectable(text.c_str(), selected) && !selected) choice = i;
  }
  ImGui::EndCombo();
}

void status_icons(std::atomic<bool>& show_about, const std::string* error_message) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Laid out from the right end: the button first, then the sign to its left.
  const float button_width = ImGui::CalcTextSize(INFO_SIGN).x + style.FramePadding.x * 2.0f;
  const float right = ImGui::GetWindowContentRegionMax().x;
  const float button_x = right - button_width;

  if (error_message) {
    const float sign_x = button_x - style.ItemSpacing.x - ImGui::CalcTextSize(WARNING_SIGN).x;
    ImGui::SameLine(sign_x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(platform::gui::ThemeColors::warning), "%s", WARNING_SIGN);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", error_message->c_str());
  }
  ImGui::SameLine(button_x);
  if (ImGui::Button(INFO_SIGN)) show_about.store(true, std::memory_order_relaxed);
}

}  // namespace varnel::app
