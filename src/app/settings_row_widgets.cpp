#include "app/settings_row_widgets.h"

#include <algorithm>
#include <cfloat>
#include <string>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "app/note.h"
#include "platform/notation/utf8.h"
#include "platform/gui/window/gui.h"
#include "platform/gui/widgets/theme.h"

namespace varnel::app {

namespace {

constexpr const char* INFO_SIGN = "\xE2\x84\xB9";     // U+2139 INFORMATION SOURCE
constexpr const char* WARNING_SIGN = "\xE2\x9A\xA0";  // U+26A0 WARNING SIGN
constexpr const char* ELLIPSIS = "\xE2\x80\xA6";      // U+2026 HORIZONTAL ELLIPSIS
constexpr const char* CHANNELS_POPUP = "##channels_menu";

// The toolkit's default width of a combo box; wider when its text needs it.
constexpr float COMBO_MIN_WIDTH = 100.0f;

// The width of a combo box showing `shown` whole: text, padding and the
// arrow's square.
float combo_width(const char* shown) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float needed = ImGui::CalcTextSize(shown).x + style.FramePadding.x * 2.0f + ImGui::GetFrameHeight();
  return std::max(COMBO_MIN_WIDTH, needed);
}

// The room a combo box of `width` leaves for its shown text.
float combo_text_room(float width) {
  return width - ImGui::GetStyle().FramePadding.x * 2.0f - ImGui::GetFrameHeight();
}

// An entry of a list or menu; while selected it has the selection fill, also
// under the pointer, inside its outline.
bool selectable_entry(const char* label, bool selected, ImGuiSelectableFlags flags = 0) {
  if (selected) {
    ImGui::PushStyleColor(ImGuiCol_Header, platform::gui::ThemeColors::selection_fill);
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, platform::gui::ThemeColors::selection_fill);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, platform::gui::ThemeColors::selection_fill);
  }
  const bool clicked = ImGui::Selectable(label, selected, flags);
  if (selected) {
    ImGui::PopStyleColor(3);
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), platform::gui::ThemeColors::selection_outline,
                                        0.0f, 0, 1.0f);
  }
  return clicked;
}

// Escape closes the popup being drawn, as a click outside it does.
void close_on_escape() {
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) ImGui::CloseCurrentPopup();
}

}  // namespace

RowStyle::RowStyle() {
  const ImVec4 transparent(0, 0, 0, 0);
  // No vertical inner space of its own, but a frame never lower than the
  // row: a frame as high as the font clips underscores and descenders.
  const float vertical = std::max(0.0f, (ROW_MIN_HEIGHT - ImGui::GetFontSize()) / 2.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2.0f, vertical));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_Button, transparent);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, transparent);
  ImGui::PushStyleColor(ImGuiCol_Border, transparent);
}

RowStyle::~RowStyle() {
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
}

void row_label(const char* text) {
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, platform::gui::ThemeColors::noninteractive_text);
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
}

std::string elide_to_width(const std::string& text, float width) {
  if (ImGui::CalcTextSize(text.c_str()).x <= width) return text;
  const float room = width - ImGui::CalcTextSize(ELLIPSIS).x;
  // The longest run of whole characters that fits before the ellipsis.
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = std::max<std::size_t>(
        platform::notation::utf8::decode(std::string_view(text).substr(end)).second, 1);
    if (ImGui::CalcTextSize(text.c_str(), text.c_str() + end + length).x > room) break;
    end += length;
  }
  return text.substr(0, end) + ELLIPSIS;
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
  const float width = std::min(combo_width(shown.c_str()), INPUT_COMBO_MAX_WIDTH);
  const std::string preview = elide_to_width(shown, combo_text_room(width));
  ImGui::SetNextItemWidth(width);
  if (!ImGui::BeginCombo(str_id, preview.c_str())) {
    if (preview != shown && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", shown.c_str());
    return;
  }
  close_on_escape();
  platform::gui::pixel_fringe();
  for (const auto& device : devices) {
    ImGui::PushID(static_cast<int>(device.index));
    if (device.channels == 0) {
      // Cannot be picked, so drawn as a label, not as a widget.
      ImGui::PushStyleColor(ImGuiCol_Text, platform::gui::ThemeColors::noninteractive_text);
      ImGui::TextUnformatted(device.name.c_str());
      ImGui::PopStyleColor();
    } else {
      const bool selected = selected_input == device.index;
      if (selectable_entry(device.name.c_str(), selected) && !selected) selected_input = device.index;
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
  close_on_escape();
  platform::gui::pixel_fringe();
  // Channels past the 64th have no bit in the mask and are not offered.
  const unsigned n = std::min<unsigned>(toggles, 64);
  for (unsigned i = 0; i < n; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const std::string label = std::to_string(i + 1);
    if (selectable_entry(label.c_str(), (edited_mask & bit) != 0, ImGuiSelectableFlags_DontClosePopups)) {
      edited_mask ^= bit;
    }
  }
  ImGui::EndPopup();
}

void view_combo(const char* str_id, std::span<const std::string_view> texts, std::size_t& choice) {
  const std::string shown(choice < texts.size() ? texts[choice] : std::string_view{});
  ImGui::SetNextItemWidth(combo_width(shown.c_str()));
  if (!ImGui::BeginCombo(str_id, shown.c_str())) return;
  close_on_escape();
  platform::gui::pixel_fringe();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string text(texts[i]);
    const bool selected = i == choice;
    if (selectable_entry(text.c_str(), selected) && !selected) choice = i;
  }
  ImGui::EndCombo();
}

void status_icons(std::atomic<bool>& show_about, const std::string* error_message) {
  const ImGuiStyle& style = ImGui::GetStyle();
  // Laid out from the right end: the button first, then the sign to its
  // left; never back over what the row has drawn already.
  const float button_width = ImGui::CalcTextSize(INFO_SIGN).x + style.FramePadding.x * 2.0f;
  const float sign_width = ImGui::CalcTextSize(WARNING_SIGN).x;
  const float row_end = ImGui::GetCursorPosX();
  const float before_button = error_message ? sign_width + style.ItemSpacing.x : 0.0f;
  const float button_x = std::max(ImGui::GetWindowContentRegionMax().x - button_width, row_end + before_button);

  if (error_message) {
    ImGui::SameLine(button_x - before_button);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(platform::gui::ThemeColors::warning), "%s", WARNING_SIGN);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", error_message->c_str());
  }
  ImGui::SameLine(button_x);
  if (ImGui::Button(INFO_SIGN)) show_about.store(true, std::memory_order_relaxed);
}

}  // namespace varnel::app
