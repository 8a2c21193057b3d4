#include "platform/gui/window/window_watch.h"

#include <X11/Xlib.h>

#include <utility>

#include "platform/gui/x11/x_errors.h"

namespace varnel::platform::gui {

std::unique_ptr<WindowWatch> WindowWatch::open(_XDisplay* like) {
  Display* display = XOpenDisplay(DisplayString(like));
  if (!display) return nullptr;
  return std::unique_ptr<WindowWatch>(new WindowWatch(display));
}

WindowWatch::~WindowWatch() { XCloseDisplay(display_); }

int WindowWatch::fd() const { return ConnectionNumber(display_); }

bool WindowWatch::watch(unsigned long window, unsigned long alias, Listener listener) {
  // Selected first: whatever changes after the look below comes as a notice.
  XErrorTrap trap(display_);
  XSelectInput(display_, window, StructureNotifyMask | VisibilityChangeMask);
  XWindowAttributes attributes{};
  const bool exists = XGetWindowAttributes(display_, window, &attributes) != 0;
  const bool gone = trap.failed() || !exists;
  windows_[window] = Watched{alias, std::move(listener), gone};
  return !gone && attributes.map_state == IsViewable;
}

void WindowWatch::forget(unsigned long window) {
  auto it = windows_.find(window);
  if (it == windows_.end()) return;
  if (it->second.gone) {
    it->second.listener = nullptr;
    return;
  }
  windows_.erase(it);
  // Destroyed by us just now, or about to be.
  XErrorTrap trap(display_);
  XSelectInput(display_, window, NoEventMask);
}

void WindowWatch::tell(unsigned long window, Change change) {
  auto it = windows_.find(window);
  if (it == windows_.end() || it->second.gone) return;
  it->second.gone = change == Change::Gone;
  if (it->second.listener) it->second.listener(change);
}

void WindowWatch::dispatch() {
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    switch (event.type) {
      // Mapped is not yet seen: under a window manager the window's frame
      // may be mapped after it. The server tells when it becomes viewable.
      case VisibilityNotify:
        tell(event.xvisibility.window,
             event.xvisibility.state == VisibilityFullyObscured ? Change::Hidden : Change::Shown);
        break;
      case UnmapNotify: tell(event.xunmap.window, Change::Hidden); break;
      case DestroyNotify: tell(event.xdestroywindow.window, Change::Gone); break;
      default: break;
    }
  }
}

bool WindowWatch::error_names(unsigned long resource, bool missing) {
  for (auto& [window, watched] : windows_) {
    if (window != resource && watched.alias != resource) continue;
    if (missing) tell(window, Change::Gone);
    return watched.gone;
  }
  return false;
}

}  // namespace varnel::platform::gui
