#include "app/about_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/build_info.h"
#include "app/centred_item.h"
#include "platform/gui/window/gui.h"
#include "platform/gui/widgets/theme.h"
#include "platform/log/log.h"
#include "platform/process/open_url.h"

namespace varnel::app {

namespace {

namespace gui = platform::gui;

constexpr const char* kPanelId = "##varnel_about_panel";
constexpr const char* kLinkId = "##varnel_about_link";
constexpr const char* kLicensesScrollId = "##varnel_about_licenses";
constexpr float kPanelMargin = 8.0f;
constexpr float kSeparatorHeight = 6.0f;
constexpr float kMinScrollSize = 64.0f;

float round_to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

// The space between the items of the information block: the body text size.
float info_space() { return round_to_32nd(gui::kBodyTextSize); }

// A gap of `space` below the last item, item spacing included.
void add_space(float space) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(space - ImGui::GetStyle().ItemSpacing.y, 0.0f));
}

void centred_text(std::string_view text) {
  centre_next_item(ImGui::CalcTextSize(text.data(), text.data() + text.size()).x);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
}

// A 1-point rule filling the pixel row whose top edge is `top`. A 1-point
// line stroked along the row would, with the painter's half-pixel offset,
// straddle two rows at half strength each.
void pixel_row(ImDrawList* painter, float x0, float x1, float top, ImU32 colour) {
  painter->AddRectFilled(ImVec2(x0, top), ImVec2(x1, top + 1.0f), colour);
}

void open_link(std::string_view address, bool new_tab) {
  // xdg-open has no new-tab request: on Linux a new tab and a plain open are
  // the same request, and the browser decides where the page goes.
  (void)new_tab;
  auto started = platform::process::open_url(std::string(address));
  if (!started)
    platform::log::target("varnel::app").error("Could not open {}: {}", address, started.error().message());
}

// The toolkit's hyperlink: the address as its own text in the link colour,
// underlined under the pointer; a click opens it, a modifier-click or a
// middle click asks for a new tab.
void link_ui(std::string_view address) {
  const char* begin = address.data();
  const char* end = begin + address.size();
  const ImVec2 size = ImGui::CalcTextSize(begin, end);
  centre_next_item(size.x);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::InvisibleButton(
      kLinkId, ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)),
      ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonMiddle);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  ImGui::PushStyleColor(ImGuiCol_Text, gui::ThemeColors::hyperlink);
  ImGui::RenderText(pos, begin, end, false);  // as a label draws (and logs) its text
  ImGui::PopStyleColor();
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The last pixel row of the text's line.
    pixel_row(painter, pos.x, pos.x + size.x, std::floor(pos.y + size.y) - 1.0f, gui::ThemeColors::hyperlink);
  }
  if (clicked) {
    const ImGuiIO& io = ImGui::GetIO();
    open_link(address, ImGui::IsMouseReleased(ImGuiMouseButton_Middle) || io.KeyCtrl || io.KeyShift ||
                           io.KeyAlt || io.KeySuper);
  }
}

// The standard separator: 6 points of height across the available width, a
// line through its middle in the stroke of non-interactive widgets.
void separator_ui() {
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy(ImVec2(std::max(width, 1.0f), kSeparatorHeight));
  pixel_row(ImGui::GetWindowDrawList(), pos.x, pos.x + width, std::floor(pos.y + kSeparatorHeight * 0.5f),
            gui::ThemeColors::noninteractive_stroke);
}

// The collapsing section's header: a bar across the panel with the arrow and
// the label, toggled by a click (or the keyboard's activation). It looks like
// any interactive widget at rest, under the pointer and pressed; ImGui's own
// header would fill it with the selection colour while nothing is selected.
bool section_header_ui(const char* label, bool open) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return open;
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImGuiID id = window->GetID(label);
  const ImVec2 label_size = ImGui::CalcTextSize(label);
  const ImVec2 pos = window->DC.CursorPos;
  // As wide as the clip allows once grown under the pointer.
  const float grow = std::max(gui::kWidgetHovered.expansion, gui::kWidgetPressed.expansion);
  const ImRect bar(ImVec2(window->InnerClipRect.Min.x + grow, pos.y),
                   ImVec2(window->InnerClipRect.Max.x - grow, pos.y + label_size.y + style.FramePadding.y * 2.0f));
  ImGui::ItemSize(ImVec2(bar.GetWidth(), bar.GetHeight()), style.FramePadding.y);
  if (!ImGui::ItemAdd(bar, id)) return open;
  bool hovered = false, held = false;
  if (ImGui::ButtonBehavior(bar, id, &hovered, &held)) open = !open;

  const gui::WidgetLook& look = held && hovered ? gui::kWidgetPressed
                                : hovered       ? gui::kWidgetHovered
                                                : gui::kWidgetAtRest;
  ImDrawList* painter = window->DrawList;
  const ImVec2 min(bar.Min.x - look.expansion, bar.Min.y - look.expansion);
  const ImVec2 max(bar.Max.x + look.expansion, bar.Max.y + look.expansion);
  painter->AddRectFilled(min, max, look.fill, look.rounding);
  if ((look.stroke & IM_COL32_A_MASK) != 0) painter->AddRect(min, max, look.stroke, look.rounding, 0, 1.0f);
  ImGui::RenderNavHighlight(bar, id, ImGuiNavHighlightFlags_TypeThin);
  const ImVec2 text_pos(pos.x + ImGui::GetFontSize() + style.FramePadding.x * 3.0f, pos.y + style.FramePadding.y);
  ImGui::RenderArrow(painter, ImVec2(pos.x + style.FramePadding.x, text_pos.y), look.text,
                     open ? ImGuiDir_Down : ImGuiDir_Right, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_Text, look.text);
  ImGui::RenderTextClipped(text_pos, bar.Max, label, nullptr, &label_size);  // as a label draws (and logs) it
  ImGui::PopStyleColor();
  return open;
}

// LICENSES broken into the lines it shows at one width: recomputed when the
// text, the width or the font change, so a frame only draws the visible
// lines of half a megabyte of text.
struct WrappedText {
  const char* text = nullptr;
  size_t size = 0;
  float width = -1.0f;
  const ImFont* font = nullptr;
  float font_size = 0.0f;
  std::vector<std::pair<size_t, size_t>> lines;  // begin, end
};

const WrappedText& wrapped(std::string_view text, float width) {
  static WrappedText cache;  // the GUI thread only
  ImFont* font = ImGui::GetFont();
  const float font_size = ImGui::GetFontSize();
  if (cache.text == text.data() && cache.size == text.size() && cache.width == width && cache.font == font &&
      cache.font_size == font_size)
    return cache;
  cache = WrappedText{text.data(), text.size(), width, font, font_size, {}};
  const float scale = font_size / font->FontSize;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* s = begin;
  while (s < end) {
    const char* eol = static_cast<const char*>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
    if (!eol) eol = end;
    if (s == eol) cache.lines.emplace_back(s - begin, s - begin);
    while (s < eol) {
      const char* wrap = font->CalcWordWrapPositionA(scale, s, eol, width);
      if (wrap <= s) wrap = s + 1;  // a glyph wider than the line still moves on
      cache.lines.emplace_back(s - begin, wrap - begin);
      s = wrap;
      // The blanks at a break are not drawn at the start of the next line.
      while (s < eol && (*s == ' ' || *s == '\t')) ++s;
    }
    s = eol + 1;
  }
  return cache;
}

}  // namespace

std::string_view version() { return VARNEL_VERSION; }
std::string_view homepage() { return VARNEL_HOMEPAGE_URL; }

void about_viewport_ui(std::atomic<bool>& show_about, std::atomic<bool>& licenses_open,
                       std::string_view licenses) {
  // The central panel over the whole window: an 8-point margin on the panel
  // fill.
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPanelMargin, kPanelMargin));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, gui::ThemeColors::panel_fill);
  ImGui::Begin(kPanelId, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus);
  gui::pixel_fringe();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  about_panel_ui(licenses_open, licenses);
  ImGui::End();

  // The contents of this pass are drawn; the main window's next frame no
  // longer requests the window.
  if (gui::close_requested()) show_about.store(false, std::memory_order_relaxed);
}

void about_panel_ui(std::atomic<bool>& licenses_open, std::string_view licenses) {
  about_info_ui();
  separator_ui();
  // The stored state decides, and a click changes it.
  const bool open = section_header_ui(kLicensesHeader, licenses_open.load(std::memory_order_relaxed));
  licenses_open.store(open, std::memory_order_relaxed);
  if (!open) return;
  ImGui::Indent();
  third_party_licenses_ui(licenses);
  ImGui::Unindent();
}

void about_info_ui() {
  const float s = info_space();
  ImGui::PushFont(gui::font(gui::kHeadingTextSize));
  centred_text(kPackageName);
  ImGui::PopFont();
  add_space(s);
  centred_text("Version " + std::string(version()));
  add_space(s);
  centred_text("Copyright \u00a9 " + std::string(kAuthor));
  add_space(s);
  link_ui(homepage());
}

void third_party_licenses_ui(std::string_view licenses) {
  // Vertical scrolling only; at least 64 x 64 points.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 size(std::max(avail.x, kMinScrollSize), std::max(avail.y, kMinScrollSize));
  ImGui::BeginChild(kLicensesScrollId, size, false, ImGuiWindowFlags_None);
  gui::pixel_fringe();
  licenses_label_ui(licenses);
  ImGui::EndChild();
}

void licenses_label_ui(std::string_view licenses) {
  // One label wrapped at the available width. Only the visible lines are
  // drawn: the toolkit would lay out and emit every glyph of a wrapped text.
  const WrappedText& text = wrapped(licenses, std::max(ImGui::GetContentRegionAvail().x, 1.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(text.lines.size()), ImGui::GetTextLineHeight());
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const auto [b, e] = text.lines[static_cast<size_t>(i)];
      ImGui::TextUnformatted(licenses.data() + b, licenses.data() + e);
    }
  }
  clipper.End();
  ImGui::PopStyleVar();
}

void save_licenses_open(platform::store::Storage& storage, bool open) {
  storage.set(kLicensesOpenKey, open ? "true" : "false");
}

bool stored_licenses_open(const platform::store::Storage* storage) {
  return storage && storage->get(kLicensesOpenKey) == std::optional<std::string>("true");
}

}  // namespace varnel::app
