#pragma once
// Waiting for the window system's events or a wake-up from any thread. A
// wake-up is a write to an eventfd, not a message through the X server, so an
// analysis pass that asks for a frame costs the server nothing.

namespace varnel::platform::gui {

// Wakes a thread in wait_events(). Any thread, a signal handler too; never
// blocks, never fails.
void wake_loop();
// Handles pending window events; when there are none, sleeps until one comes,
// wake_loop() is called, `also_fd` (when not negative) is readable or
// `timeout_s` passes (negative: no limit). GLFW must be initialised.
void wait_events(double timeout_s, int also_fd = -1);
// Whether wake_loop() alone wakes wait_events(); otherwise (no X display)
// a wake-up needs glfwPostEmptyEvent as well. GLFW must be initialised.
bool wakes_by_fd();

}  // namespace varnel::platform::gui
