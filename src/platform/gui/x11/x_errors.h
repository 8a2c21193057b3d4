#pragma once
// X protocol errors. Xlib's own handler ends the process at the first error,
// whatever it was about (no save, nothing in our log). Ours writes each to
// the log, tells whoever watches our windows of an error that names one (a
// window destroyed from outside), and lets a piece of code catch the errors
// of its own requests, where it has a better answer than a log line.
//
// Xlib calls the handler on the thread whose request failed, with no request
// of its own allowed: it only writes the log and sets flags.
//
// Free of Xlib's macros, like the rest of this layer's headers.

#include <functional>
#include <string>

struct _XDisplay;

namespace varnel::platform::gui {

// Makes ours the process's X error handler.
void route_x_errors();

// Told of the resource each X error names, and whether the error says that
// no such window or drawable exists (BadWindow, BadDrawable); returns
// whether it is a window of ours that is gone (its errors are then expected,
// and logged at debug level only). Empty: none is.
void on_x_window_error(std::function<bool(unsigned long resource, bool missing)> hook);

// Catches the errors of the requests made on `display` from its creation on
// (until it is destroyed): they are neither logged nor fatal. Our handler is
// the process's while a trap lives. One thread's requests at a time.
class XErrorTrap {
 public:
  explicit XErrorTrap(_XDisplay* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Whether one of those requests failed. Waits for the server's answer to
  // the last of them unless it came already.
  bool failed();
  // The first failure, as a person reads it.
  const std::string& error() const { return error_; }

 private:
  friend struct XErrorTrapAccess;  // the handler
  _XDisplay* display_;
  unsigned long first_;
  void (*previous_)();  // the handler before ours, restored at the end
  XErrorTrap* outer_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace varnel::platform::gui
