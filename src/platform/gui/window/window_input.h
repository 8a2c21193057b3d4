#pragma once
// What a window's ImGui frame needs of the platform (its size, the time step,
// the pointer), kept from GLFW's events as they arrive. Asking GLFW for them
// instead would ask the X server, one round trip each, in every frame built.
//
// ImGui works in points, the desktop's unit: the display size and the
// pointer are given in points and DisplayFramebufferScale is the pixels per
// point, so the renderer draws in framebuffer pixels.

#include <imgui.h>

struct GLFWwindow;
struct GLFWcursor;

namespace varnel::platform::gui {

struct WindowInput {
  ImVec2 size{0, 0};         // the window, in screen coordinates
  ImVec2 framebuffer{0, 0};  // in pixels
  ImVec2 cursor{0, 0};       // the pointer's last position, in window coordinates
  float content_scale = 1.0f;  // the desktop's pixels per point (1 where it says nothing)
  bool cursor_inside = false;
  bool focused = false;
  double last_time = 0;  // of the last frame, 0 before the first

  // A press shorter than a frame still reads as held for one frame.
  void pressed(int button);
  // Pixels per point: the content scale, or where screen coordinates are
  // points already (a Retina display) the framebuffer's pixels per screen
  // coordinate, which the platform then reports as that scale too.
  float pixels_per_point() const;
  // Screen coordinates per point: the pixels per point where a screen
  // coordinate is a pixel (X11), 1 where it is a point.
  float coordinates_per_point() const;
  // Fills io's display size and scale, time step and mouse for the next
  // ImGui::NewFrame; held[i] says whether button i is down now.
  void new_frame(ImGuiIO& io, double now, const bool (&held)[ImGuiMouseButton_COUNT]);

 private:
  bool just_pressed_[ImGuiMouseButton_COUNT] = {};
};

// The pointer's shapes for ImGui's cursors; the window's cursor is set only
// when the wanted shape changes.
class MouseCursors {
 public:
  MouseCursors();
  ~MouseCursors();
  MouseCursors(const MouseCursors&) = delete;
  MouseCursors& operator=(const MouseCursors&) = delete;
  // Before ImGui::NewFrame, in the window's context: shows the shape its last frame asked for.
  void update(GLFWwindow* window);

 private:
  GLFWcursor* shapes_[ImGuiMouseCursor_COUNT] = {};
  ImGuiMouseCursor shown_ = ImGuiMouseCursor_COUNT;  // none set yet
};

}  // namespace varnel::platform::gui
