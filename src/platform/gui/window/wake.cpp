#include "platform/gui/window/wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include <GLFW/glfw3.h>
#include <X11/Xlib.h>

// From GLFW's native access (its header also wants the XRandR headers).
extern "C" Display* glfwGetX11Display(void);

namespace varnel::platform::gui {

namespace {
// Made as the program starts, before any thread or signal handler can wake
// it: a function's static would be made at the first call, under a lock.
const int g_wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
int wake_fd() { return g_wake_fd; }
}  // namespace

void wake_loop() {
  const uint64_t one = 1;
  // A full counter still wakes the reader; nothing to do on failure.
  [[maybe_unused]] ssize_t n = write(wake_fd(), &one, sizeof one);
}

bool wakes_by_fd() { return glfwGetX11Display() != nullptr && wake_fd() >= 0; }

void wait_events(double timeout_s, int also_fd) {
  Display* display = glfwGetX11Display();
  const int fd = wake_fd();
  if (!display || fd < 0) {
    // No X connection of our own to watch: GLFW's wait, woken by its own event.
    if (timeout_s < 0) glfwWaitEvents(); else glfwWaitEventsTimeout(timeout_s);
    return;
  }
  // Events Xlib has read already would not make the socket readable.
  if (XPending(display) == 0) {
    pollfd fds[3] = {{ConnectionNumber(display), POLLIN, 0}, {fd, POLLIN, 0}, {also_fd, POLLIN, 0}};
    poll(fds, also_fd < 0 ? 2 : 3, timeout_s < 0 ? -1 : static_cast<int>(timeout_s * 1000));
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
  }
  glfwPollEvents();
}

}  // namespace varnel::platform::gui
