#pragma once
// The layout of one frame of the main window: the top panel, the background
// gradient below it, the central panel over the gradient, and the request of
// the About window while `show_about` is set. The panel contents are passed
// in, so the layout draws and tests without a tuner.

#include <imgui.h>

#include <atomic>
#include <memory>

#include "app/about_window.h"
#include "platform/gui/window/gui.h"

namespace varnel::app {

// Fixed identifiers: the toolkit remembers the top panel's height under its
// own, and keeps one native window under the About window's.
inline constexpr const char* kTopPanelId = "##varnel_top_panel";
inline constexpr const char* kCentralPanelId = "##varnel_central_panel";
inline constexpr const char* kAboutViewportId = "varnel_about_viewport";
inline constexpr const char* kAboutTitle = "About";
inline const ImVec2 kAboutInnerSize{400.0f, 400.0f};

// The gradient's colours: near-black at the top, dark blue-grey at the bottom.
inline constexpr ImU32 kGradientTop = IM_COL32(5, 5, 5, 255);
inline constexpr ImU32 kGradientBottom = IM_COL32(50, 50, 60, 255);

struct Area {
  ImVec2 min, max;
};

// Draws the top panel with `contents` (one row) at the top of the main
// viewport and returns what remains of the window below it, rounded to 1/32
// point. `contents` is a callable without arguments.
template <typename Contents>
Area top_panel(Contents&& contents);

// Four vertices and two triangles on the background layer over `area`.
void paint_background_gradient(ImDrawList* painter, const Area& area);

// The borderless, unfilled central panel over `area` with `contents`.
template <typename Contents>
void central_panel(const Area& area, Contents&& contents);

// While `about.show_about` is set: the deferred About window, its callback
// holding its own references.
void request_about_window(platform::gui::FrameRequests& frame, const AboutWindow& about);

// One frame, in the order that matters: the top panel (which may set
// the About window's flag), the gradient under the central panel, the central panel,
// then the About request.
template <typename TopContents, typename CentralContents>
void frame_layout(platform::gui::FrameRequests& frame, const AboutWindow& about, TopContents&& top_contents,
                  CentralContents&& central_contents) {
  const Area remaining = top_panel(top_contents);
  paint_background_gradient(ImGui::GetBackgroundDrawList(), remaining);
  central_panel(remaining, central_contents);
  request_about_window(frame, about);
}

// ---- implementation of the templates ----

namespace detail {
// Begins the top panel's window; returns the panel's bottom edge via End.
void begin_top_panel();
Area end_top_panel();
void begin_central_panel(const Area& area);
void end_central_panel();
}  // namespace detail

template <typename Contents>
Area top_panel(Contents&& contents) {
  detail::begin_top_panel();
  contents();
  return detail::end_top_panel();
}

template <typename Contents>
void central_panel(const Area& area, Contents&& contents) {
  detail::begin_central_panel(area);
  contents();
  detail::end_central_panel();
}

}  // namespace varnel::app
