#include "platform/gui/window/window_input.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace varnel::platform::gui {

void WindowInput::pressed(int button) {
  if (button >= 0 && button < ImGuiMouseButton_COUNT) just_pressed_[button] = true;
}

float WindowInput::pixels_per_point() const {
  const float per_coordinate = size.x > 0 ? framebuffer.x / size.x : 1.0f;
  return std::max({content_scale, per_coordinate, 1e-3f});
}

float WindowInput::coordinates_per_point() const {
  const float per_coordinate = size.x > 0 && framebuffer.x > 0 ? framebuffer.x / size.x : 1.0f;
  return pixels_per_point() / per_coordinate;
}

void WindowInput::new_frame(ImGuiIO& io, double now, const bool (&held)[ImGuiMouseButton_COUNT]) {
  const float per_point = coordinates_per_point();
  io.DisplaySize = ImVec2(size.x / per_point, size.y / per_point);
  if (size.x > 0 && size.y > 0)
    io.DisplayFramebufferScale = ImVec2(framebuffer.x / io.DisplaySize.x, framebuffer.y / io.DisplaySize.y);
  io.DeltaTime = last_time > 0 && now > last_time ? static_cast<float>(now - last_time) : 1.0f / 60.0f;
  last_time = now;

  bool any_held = false;
  for (int i = 0; i < ImGuiMouseButton_COUNT; ++i) {
    io.MouseDown[i] = just_pressed_[i] || held[i];
    just_pressed_[i] = false;
    any_held |= io.MouseDown[i];
  }
  // Outside the window the pointer's position is known only while a button
  // is held (X reports the motion of a drag that left the window); otherwise
  // the last one seen would leave an item at the edge hovered.
  io.MousePos = cursor_inside || any_held ? ImVec2(cursor.x / per_point, cursor.y / per_point)
                                          : ImVec2(-FLT_MAX, -FLT_MAX);
  // Keyboard navigation writes these and leaves clearing them to the platform.
  std::memset(io.NavInputs, 0, sizeof io.NavInputs);
}

MouseCursors::MouseCursors() {
  // Shapes missing from the cursor theme come back null and show as the arrow;
  // GLFW's error for them is not one to report.
  GLFWerrorfun prev = glfwSetErrorCallback(nullptr);
  shapes_[ImGuiMouseCursor_Arrow] = glfwCreateStandardCursor(GLFW_ARROW_CURSOR);
  shapes_[ImGuiMouseCursor_TextInput] = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR);
  shapes_[ImGuiMouseCursor_ResizeNS] = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR);
  shapes_[ImGuiMouseCursor_ResizeEW] = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR);
  shapes_[ImGuiMouseCursor_Hand] = glfwCreateStandardCursor(GLFW_HAND_CURSOR);
  glfwSetErrorCallback(prev);
}

MouseCursors::~MouseCursors() {
  for (GLFWcursor* c : shapes_)
    if (c) glfwDestroyCursor(c);
}

void MouseCursors::update(GLFWwindow* window) {
  const ImGuiIO& io = ImGui::GetIO();
  if ((io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) || glfwGetInputMode(window, GLFW_CURSOR) == GLFW_CURSOR_DISABLED)
    return;
  ImGuiMouseCursor wanted = ImGui::GetMouseCursor();
  if (io.MouseDrawCursor) wanted = ImGuiMouseCursor_None;
  if (wanted == shown_) return;
  shown_ = wanted;
  if (wanted == ImGuiMouseCursor_None) {
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
  } else {
    GLFWcursor* shape = wanted >= 0 && wanted < ImGuiMouseCursor_COUNT ? shapes_[wanted] : nullptr;
    glfwSetCursor(window, shape ? shape : shapes_[ImGuiMouseCursor_Arrow]);
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
  }
}

}  // namespace varnel::platform::gui
