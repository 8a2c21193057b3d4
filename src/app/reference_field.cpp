#include "app/reference_field.h"

#include <array>
#include <string>

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "app/frequency_field_text.h"

namespace varnel::app {

namespace {

// ImGui's own threshold factor for telling a click from a drag on a drag
// widget.
constexpr float DRAG_CLICK_THRESHOLD_FACTOR = 0.5f;

// The rounding that the toolkit applies to dragged floats (its default
// display precision for them); the text never goes through it.
constexpr const char* DRAG_ROUNDING_FORMAT = "%.3f";

// Room for any edited text a person types into the field.
constexpr std::size_t EDIT_BUFFER_SIZE = 256;

}  // namespace

bool reference_field(const char* str_id, float& reference_hz) {
  const float on_entry = reference_hz;
  // Values that came from elsewhere (a restored setting) are brought into
  // range here; the total order decides for NaN.
  const double initial = clamp_reference(static_cast<double>(reference_hz));
  reference_hz = static_cast<float>(initial);

  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  ImGuiContext& g = *GImGui;
  const ImGuiStyle& style = g.Style;
  const ImGuiID id = window->GetID(str_id);

  const std::string text = frequency_hz_formatter(static_cast<double>(reference_hz), {0, 0});
  const ImVec2 text_size = ImGui::CalcTextSize(text.c_str());
  const ImVec2 size(text_size.x + style.FramePadding.x * 2.0f,
                    ImGui::GetFontSize() + style.FramePadding.y * 2.0f);
  const ImRect frame_bb(window->DC.CursorPos, window->DC.CursorPos + size);
  ImGui::ItemSize(frame_bb, style.FramePadding.y);
  if (!ImGui::ItemAdd(frame_bb, id, &frame_bb, ImGuiItemFlags_Inputable)) return reference_hz != on_entry;

  const bool hovered = ImGui::ItemHoverable(frame_bb, id);
  bool editing = ImGui::TempInputIsActive(id);
  if (!editing) {
    const bool tabbed = (g.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0;
    const bool clicked = hovered && g.IO.MouseClicked[0];
    const bool double_clicked = hovered && g.IO.MouseDoubleClicked[0];
    if (tabbed || clicked || double_clicked || g.NavActivateId == id || g.NavActivateInputId == id) {
      ImGui::SetActiveID(id, window);
      ImGui::SetFocusID(id, window);
      ImGui::FocusWindow(window);
      g.ActiveIdUsingNavDirMask = (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
      if (tabbed || (clicked && g.IO.KeyCtrl) || double_clicked || g.NavActivateInputId == id) {
        editing = true;
      }
    }
    // A click without a drag opens the text for editing, as a double click
    // does.
    if (!editing && g.ActiveId == id && hovered && g.IO.MouseReleased[0] &&
        !ImGui::IsMouseDragPastThreshold(0, g.IO.MouseDragThreshold * DRAG_CLICK_THRESHOLD_FACTOR)) {
      g.NavActivateId = g.NavActivateInputId = id;
      g.NavActivateFlags = ImGuiActivateFlags_PreferInput;
      editing = true;
    }
  }

  if (editing) {
    // The edit starts from the shown text ("440 Hz"); the parser reads the
    // number before the unit.
    std::array<char, EDIT_BUFFER_SIZE> buffer{};
    text.copy(buffer.data(), buffer.size() - 1);
    const ImGuiInputTextFlags flags =
        static_cast<int>(ImGuiInputTextFlags_AutoSelectAll) | static_cast<int>(ImGuiInputTextFlags_NoMarkEdited);
    if (ImGui::TempInputText(frame_bb, id, str_id, buffer.data(), static_cast<int>(buffer.size()), flags)) {
      if (const std::optional<double> typed = frequency_hz_parser(buffer.data())) {
        reference_hz = static_cast<float>(clamp_reference(*typed));
      }
    }
  } else {
    const ImU32 frame_col = ImGui::GetColorU32(g.ActiveId == id ? ImGuiCol_FrameBgActive
                                               : hovered        ? ImGuiCol_FrameBgHovered
                                                                : ImGuiCol_FrameBg);
    ImGui::RenderNavHighlight(frame_bb, id);
    ImGui::RenderFrame(frame_bb.Min, frame_bb.Max, frame_col, true, style.FrameRounding);

    double value = static_cast<double>(reference_hz);
    if (ImGui::DragBehavior(id, ImGuiDataType_Double, &value, REFERENCE_DRAG_SPEED, &REFERENCE_MIN_HZ,
                            &REFERENCE_MAX_HZ, DRAG_ROUNDING_FORMAT, ImGuiSliderFlags_None)) {
      reference_hz = static_cast<float>(clamp_reference(value));
    }
    // Shown after the drag so the text matches the stored value.
    const std::string shown = frequency_hz_formatter(static_cast<double>(reference_hz), {0, 0});
    ImGui::RenderTextClipped(frame_bb.Min, frame_bb.Max, shown.c_str(), shown.c_str() + shown.size(),
                             nullptr, ImVec2(0.5f, 0.5f));
  }

  if (reference_hz != initial) ImGui::MarkItemEdited(id);
  return reference_hz != on_entry;
}

}  // namespace varnel::app
