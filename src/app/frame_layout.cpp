#include "app/frame_layout.h"

#include <algorithm>
#include <cmath>

#include "platform/gui/window/gui.h"
#include "platform/gui/widgets/theme.h"

namespace varnel::app {

namespace {

// The panel's frame: 8 points left and right, 2 top and bottom.
const ImVec2 kTopPanelMargin{8.0f, 2.0f};
constexpr float kTopPanelMinHeight = 20.0f;

float round_to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

// The main window's area: the whole window (there is no menu bar).
void main_area(ImVec2& pos, ImVec2& size) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  pos = viewport->WorkPos;
  size = viewport->WorkSize;
}

// Fixed in place, never raised over one another, out of keyboard navigation.
// The top panel keeps its saved settings (its height, from run to run).
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus |
                                        ImGuiWindowFlags_NoNav;

}  // namespace

namespace detail {

void begin_top_panel() {
  ImVec2 pos, size;
  main_area(pos, size);
  ImGui::SetNextWindowPos(pos);
  // Height 0: the toolkit fits the panel to its row, starting from the
  // height it remembers.
  ImGui::SetNextWindowSize(ImVec2(size.x, 0.0f));
  ImGui::SetNextWindowSizeConstraints(ImVec2(size.x, std::min(kTopPanelMinHeight, size.y)),
                                      ImVec2(size.x, std::max(size.y, 0.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, kTopPanelMargin);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, platform::gui::ThemeColors::panel_fill);
  ImGui::Begin(kTopPanelId, nullptr, kPanelFlags);
  platform::gui::pixel_fringe();
  // Only the panel itself: popups of the row keep the theme's own.
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
}

Area end_top_panel() {
  const ImVec2 panel_pos = ImGui::GetWindowPos();
  const ImVec2 panel_size = ImGui::GetWindowSize();
  const float bottom = panel_pos.y + panel_size.y;
  // The separator: the panel's last point of height, filled whole. A
  // 1-point line stroked along the edge would straddle two rows at half
  // strength each.
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->PushClipRect(panel_pos, ImVec2(panel_pos.x + panel_size.x, bottom), false);
  painter->AddRectFilled(ImVec2(panel_pos.x, bottom - 1.0f), ImVec2(panel_pos.x + panel_size.x, bottom),
                         platform::gui::ThemeColors::noninteractive_stroke);
  painter->PopClipRect();
  ImGui::End();

  ImVec2 pos, size;
  main_area(pos, size);
  Area remaining;
  remaining.max = ImVec2(round_to_32nd(pos.x + size.x), round_to_32nd(pos.y + size.y));
  remaining.min = ImVec2(round_to_32nd(pos.x), std::min(round_to_32nd(bottom), remaining.max.y));
  return remaining;
}

void begin_central_panel(const Area& area) {
  ImGui::SetNextWindowPos(area.min);
  // A size of 0 would ask the toolkit to fit the window to its contents.
  ImGui::SetNextWindowSize(ImVec2(std::max(area.max.x - area.min.x, 1.0f),
                                  std::max(area.max.y - area.min.y, 1.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
  // No fill: the gradient below shows through.
  ImGui::Begin(kCentralPanelId, nullptr,
               kPanelFlags | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings);
  platform::gui::pixel_fringe();
  ImGui::PopStyleVar(4);
}

void end_central_panel() { ImGui::End(); }

}  // namespace detail

void paint_background_gradient(ImDrawList* painter, const Area& area) {
  // The white texel of the default texture, so the vertex colours show as
  // they are.
  const ImVec2 uv = ImGui::GetFontTexUvWhitePixel();
  painter->PrimReserve(6, 4);
  const auto base = static_cast<ImDrawIdx>(painter->_VtxCurrentIdx);
  for (ImDrawIdx i : {0, 1, 2, 2, 1, 3}) painter->PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
  painter->PrimWriteVtx(ImVec2(area.min.x, area.min.y), uv, kGradientTop);
  painter->PrimWriteVtx(ImVec2(area.max.x, area.min.y), uv, kGradientTop);
  painter->PrimWriteVtx(ImVec2(area.min.x, area.max.y), uv, kGradientBottom);
  painter->PrimWriteVtx(ImVec2(area.max.x, area.max.y), uv, kGradientBottom);
}

void request_about_window(platform::gui::FrameRequests& frame, const AboutWindow& about) {
  if (!about.show_about->load(std::memory_order_relaxed)) return;
  // The toolkit keeps the callback past this frame: it holds its own copy.
  frame.show_viewport_deferred(platform::gui::ViewportRequest{kAboutViewportId, kAboutTitle, kAboutInnerSize, about});
}

}  // namespace varnel::app
