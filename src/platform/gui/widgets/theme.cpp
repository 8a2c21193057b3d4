#include "platform/gui/widgets/theme.h"

#include <atomic>

namespace varnel::platform::gui {

namespace {
std::atomic<bool> g_dark{true};

ImVec4 grey(int n, int a = 255) { return ImVec4(n / 255.f, n / 255.f, n / 255.f, a / 255.f); }
ImVec4 rgb(int r, int g, int b, int a = 255) {
  return ImVec4(r / 255.f, g / 255.f, b / 255.f, a / 255.f);
}
}  // namespace

void apply_dark_style(ImGuiStyle& style) {
  style = ImGuiStyle();
  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = grey(180);
  c[ImGuiCol_TextDisabled] = grey(140);
  c[ImGuiCol_WindowBg] = grey(27);
  c[ImGuiCol_ChildBg] = grey(0, 0);
  c[ImGuiCol_PopupBg] = grey(27);
  c[ImGuiCol_Border] = grey(60);
  c[ImGuiCol_BorderShadow] = grey(0, 96);
  // The deepest background (fields, plots): fully transparent.
  c[ImGuiCol_FrameBg] = grey(0, 0);
  c[ImGuiCol_FrameBgHovered] = grey(70);
  c[ImGuiCol_FrameBgActive] = grey(55);
  c[ImGuiCol_TitleBg] = grey(27);
  c[ImGuiCol_TitleBgActive] = grey(27);
  c[ImGuiCol_TitleBgCollapsed] = grey(27);
  c[ImGuiCol_MenuBarBg] = grey(27);
  c[ImGuiCol_ScrollbarBg] = grey(0, 0);
  c[ImGuiCol_ScrollbarGrab] = grey(60);
  c[ImGuiCol_ScrollbarGrabHovered] = grey(70);
  c[ImGuiCol_ScrollbarGrabActive] = grey(55);
  c[ImGuiCol_CheckMark] = grey(255);
  c[ImGuiCol_SliderGrab] = grey(60);
  c[ImGuiCol_SliderGrabActive] = grey(55);
  c[ImGuiCol_Button] = grey(60);
  c[ImGuiCol_ButtonHovered] = grey(70);
  c[ImGuiCol_ButtonActive] = grey(55);
  c[ImGuiCol_Header] = rgb(0, 92, 128);  // the selection
  c[ImGuiCol_HeaderHovered] = grey(70);
  c[ImGuiCol_HeaderActive] = grey(55);
  c[ImGuiCol_Separator] = grey(60);
  c[ImGuiCol_SeparatorHovered] = grey(150);
  c[ImGuiCol_SeparatorActive] = grey(255);
  c[ImGuiCol_ResizeGrip] = grey(60);
  c[ImGuiCol_ResizeGripHovered] = grey(150);
  c[ImGuiCol_ResizeGripActive] = grey(255);
  c[ImGuiCol_Tab] = grey(60);
  c[ImGuiCol_TabHovered] = grey(70);
  c[ImGuiCol_TabActive] = grey(45);
  c[ImGuiCol_TabUnfocused] = grey(60);
  c[ImGuiCol_TabUnfocusedActive] = grey(45);
  c[ImGuiCol_PlotLines] = grey(180);
  c[ImGuiCol_PlotLinesHovered] = grey(240);
  c[ImGuiCol_PlotHistogram] = grey(180);
  c[ImGuiCol_PlotHistogramHovered] = grey(240);
  c[ImGuiCol_TableHeaderBg] = grey(45);
  c[ImGuiCol_TableBorderStrong] = grey(60);
  c[ImGuiCol_TableBorderLight] = grey(60);
  c[ImGuiCol_TableRowBg] = grey(0, 0);
  c[ImGuiCol_TableRowBgAlt] = rgb(5, 5, 5, 0);  // faint background
  c[ImGuiCol_TextSelectedBg] = rgb(0, 92, 128);
  c[ImGuiCol_DragDropTarget] = rgb(192, 222, 255);
  c[ImGuiCol_NavHighlight] = rgb(192, 222, 255);
  c[ImGuiCol_NavWindowingHighlight] = grey(255);
  c[ImGuiCol_NavWindowingDimBg] = grey(0, 96);
  c[ImGuiCol_ModalWindowDimBg] = grey(0, 96);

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
  if (it == cache_.end()) it = cache_.emplace(uri, decode_png(bytes)).first;
  return it->second;
}

bool Loaders::is_installed(const std::string& id) const {
  for (const auto& [kind, have] : ids_)
    if (have == id) return true;
  return false;
}

void Loaders::install(Kind kind, const std::string& id) { ids_.emplace_back(kind, id); }

void Loaders::install_image_loader() {
  if (is_installed(ImageLoader::kId)) return;
  image_ = std::make_unique<ImageLoader>();
  install(Kind::Image, ImageLoader::kId);
}

}  // namespace varnel::platform::gui
