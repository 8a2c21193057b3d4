/*
 * Builds the dark ImGui style from the colour constants in theme.h and keeps the dark or light
 * preference in a process-wide atomic flag. It also caches decoded PNGs by uri and records
 * installed loaders in a list searched by id.
 */
#include "platform/gui/widgets/theme.h"

#include <atomic>
#include <initializer_list>

namespace varnel::platform::gui {

namespace {
// Atomic, so the preference can be written and read from different threads without a data race; it
// starts dark.
std::atomic<bool> g_dark{true};
}  // namespace

void apply_dark_style(ImGuiStyle& style) {
  // Reset to ImGui's defaults first, so any slot or size not set below never keeps a value from an
  // earlier style.
  style = ImGuiStyle();
  // Each colour of the look once, with the slots of ImGui's style it fills:
  // a button's states are the widget looks (theme.h), the panels and their
  // edges the theme's colours.
  constexpr ImU32 kClear = IM_COL32(0, 0, 0, 0);
  constexpr ImU32 kShade = IM_COL32(0, 0, 0, 96);
  constexpr ImU32 kTab = IM_COL32(45, 45, 45, 255);
  const struct {
    ImU32 colour;
    std::initializer_list<ImGuiCol> slots;
  } fills[] = {
      {kWidgetAtRest.text, {ImGuiCol_Text, ImGuiCol_PlotLines, ImGuiCol_PlotHistogram}},
      {ThemeColors::noninteractive_text, {ImGuiCol_TextDisabled}},
      {ThemeColors::panel_fill,
       {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed,
        ImGuiCol_MenuBarBg}},
      // The deepest background (fields, plots): fully transparent.
      {kClear, {ImGuiCol_ChildBg, ImGuiCol_FrameBg, ImGuiCol_ScrollbarBg, ImGuiCol_TableRowBg}},
      {kShade, {ImGuiCol_BorderShadow, ImGuiCol_NavWindowingDimBg, ImGuiCol_ModalWindowDimBg}},
      {ThemeColors::noninteractive_stroke,
       {ImGuiCol_Border, ImGuiCol_Separator, ImGuiCol_TableBorderStrong, ImGuiCol_TableBorderLight}},
      {kWidgetAtRest.fill,
       {ImGuiCol_Button, ImGuiCol_ScrollbarGrab, ImGuiCol_SliderGrab, ImGuiCol_ResizeGrip, ImGuiCol_Tab,
        ImGuiCol_TabUnfocused}},
      {kWidgetHovered.fill,
       {ImGuiCol_ButtonHovered, ImGuiCol_FrameBgHovered, ImGuiCol_ScrollbarGrabHovered, ImGuiCol_HeaderHovered,
        ImGuiCol_TabHovered}},
      {kWidgetPressed.fill,
       {ImGuiCol_ButtonActive, ImGuiCol_FrameBgActive, ImGuiCol_ScrollbarGrabActive, ImGuiCol_SliderGrabActive,
        ImGuiCol_HeaderActive}},
      {kWidgetHovered.stroke, {ImGuiCol_SeparatorHovered, ImGuiCol_ResizeGripHovered}},
      {kWidgetPressed.stroke,
       {ImGuiCol_SeparatorActive, ImGuiCol_ResizeGripActive, ImGuiCol_CheckMark, ImGuiCol_NavWindowingHighlight}},
      {kTab, {ImGuiCol_TabActive, ImGuiCol_TabUnfocusedActive, ImGuiCol_TableHeaderBg}},
      {kWidgetHovered.text, {ImGuiCol_PlotLinesHovered, ImGuiCol_PlotHistogramHovered}},
      {ThemeColors::selection_fill, {ImGuiCol_Header, ImGuiCol_TextSelectedBg}},
      {ThemeColors::selection_outline, {ImGuiCol_DragDropTarget, ImGuiCol_NavHighlight}},
      {ThemeColors::faint_bg, {ImGuiCol_TableRowBgAlt}},
  };
  // Each slot appears once in the table, so no colour overrides another; slots absent from it keep
  // the defaults set above.
  for (const auto& f : fills)
    for (ImGuiCol slot : f.slots) style.Colors[slot] = ImGui::ColorConvertU32ToFloat4(f.colour);

  style.WindowRounding = 6.0f;
  style.WindowBorderSize = 1.0f;
  style.ChildRounding = 6.0f;
  style.PopupRounding = 6.0f;
  style.PopupBorderSize = 1.0f;
  style.FrameRounding = 2.0f;
  style.FrameBorderSize = 0.0f;
  style.GrabRounding = 2.0f;
  style.ScrollbarRounding = 2.0f;
  style.TabRounding = 2.0f;
}

void set_theme_preference(ThemePreference pref) { g_dark = pref == ThemePreference::Dark; }
bool dark_mode() { return g_dark; }

const Result<Image>& ImageLoader::load(const std::string& uri,
                                       std::span<const unsigned char> bytes) {
  auto it = cache_.find(uri);
  // Each uri is decoded once. A failed decode is stored too, so a later call with that uri returns
  // the error and ignores its bytes. std::map does not move elements on insertion, so the returned
  // reference stays valid while the loader lives.
  if (it == cache_.end()) it = cache_.emplace(uri, decode_png(bytes)).first;
  return it->second;
}

bool Loaders::is_installed(const std::string& id) const {
  // A linear search across every kind, so an id installed under one kind counts for all of them.
  for (const auto& [kind, have] : ids_)
    if (have == id) return true;
  return false;
}

// Appends without checking, so keeping an id to one entry is left to callers such as
// install_image_loader.
void Loaders::install(Kind kind, const std::string& id) { ids_.emplace_back(kind, id); }

void Loaders::install_image_loader() {
  // The id check makes a second call do nothing, leaving the existing loader and its cache in
  // place.
  if (is_installed(ImageLoader::kId)) return;
  image_ = std::make_unique<ImageLoader>();
  install(Kind::Image, ImageLoader::kId);
}

}  // namespace varnel::platform::gui
