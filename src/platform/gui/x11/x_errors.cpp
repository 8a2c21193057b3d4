#include "platform/gui/x11/x_errors.h"

#include <fmt/format.h>

#include <string>
#include <utility>

// Before Xlib, whose macros (Always, Never) would clash with its names.
#include "platform/log/log.h"

#include <X11/Xlib.h>

namespace varnel::platform::gui {

namespace {

spdlog::logger& logger() { return log::target("varnel::platform::gui"); }

XErrorTrap* g_trap = nullptr;  // the innermost one
std::function<bool(unsigned long, bool)> g_window_hook;

std::string describe(Display* display, const XErrorEvent& e) {
  char text[256] = {};
  XGetErrorText(display, e.error_code, text, sizeof text);
  // Xlib's error database names the core requests; an extension's request
  // keeps its numbers (major is the extension's opcode).
  char request[64] = {};
  if (e.request_code < 128)
    XGetErrorDatabaseText(display, "XRequest", std::to_string(e.request_code).c_str(), "", request, sizeof request);
  return fmt::format("{} on request {}.{}{}{} (resource 0x{:x}, serial {})", text, e.request_code, e.minor_code,
                     request[0] ? " " : "", request, e.resourceid, e.serial);
}

int handle_x_error(Display* display, XErrorEvent* e);

}  // namespace

struct XErrorTrapAccess {
  // Whether a trap takes the error (the innermost one whose requests it is).
  static bool take(Display* display, const XErrorEvent& e) {
    for (XErrorTrap* t = g_trap; t; t = t->outer_) {
      if (t->display_ != display || e.serial < t->first_) continue;
      if (!t->failed_) t->error_ = describe(display, e);
      t->failed_ = true;
      return true;
    }
    return false;
  }
};

namespace {

int handle_x_error(Display* display, XErrorEvent* e) {
  const bool missing = e->error_code == BadWindow || e->error_code == BadDrawable;
  const bool ours = g_window_hook && g_window_hook(e->resourceid, missing);
  if (XErrorTrapAccess::take(display, *e)) return 0;
  if (ours)
    logger().debug("X error for a window of ours that is gone: {}", describe(display, *e));
  else
    logger().error("X error: {}", describe(display, *e));
  return 0;
}

}  // namespace

void route_x_errors() { XSetErrorHandler(handle_x_error); }

void on_x_window_error(std::function<bool(unsigned long, bool)> hook) { g_window_hook = std::move(hook); }

XErrorTrap::XErrorTrap(_XDisplay* display)
    : display_(display),
      first_(NextRequest(display)),
      previous_(reinterpret_cast<void (*)()>(XSetErrorHandler(handle_x_error))),
      outer_(std::exchange(g_trap, this)) {}

XErrorTrap::~XErrorTrap() {
  failed();
  g_trap = outer_;
  XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
}

bool XErrorTrap::failed() {
  // A reply to a later request means the server has answered ours: errors
  // come in the order of the requests.
  if (LastKnownRequestProcessed(display_) + 1 < NextRequest(display_)) XSync(display_, False);
  return failed_;
}

}  // namespace varnel::platform::gui
