#pragma once
// What becomes of our native windows beyond what GLFW tells: whether they
// can be seen (viewable and not fully covered; a minimised window is
// unmapped by its window manager) and whether someone else destroyed them
// (xdotool windowclose, a crashed compositor). GLFW 3.3 reads those notices
// on its own connection and drops them. The watch has an X connection of its
// own and selects the windows' structure and visibility notices there, which
// X hands to every client that asks, so it takes nothing from GLFW's queue.
// An X error that names a watched window counts as its end too (x_errors.h).

#include <functional>
#include <map>
#include <memory>

struct _XDisplay;

namespace varnel::platform::gui {

class WindowWatch {
 public:
  enum class Change { Shown, Hidden, Gone };
  using Listener = std::function<void(Change)>;

  // A connection of its own to the display that `display` is connected to;
  // null when it cannot be opened.
  static std::unique_ptr<WindowWatch> open(_XDisplay* display);
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

  // Readable when notices wait: for a wait on events to wake.
  int fd() const;
  // Watches `window`, whose errors may also name `alias` (its GLX
  // drawable); from now on `listener` hears of each change. Returns whether
  // the window is shown now (viewable; false when it is gone already).
  bool watch(unsigned long window, unsigned long alias, Listener listener);
  // Stops telling of `window`. One that is gone stays known as ours, for
  // the errors its end still causes.
  void forget(unsigned long window);
  // Reads the notices that came and tells the listeners. On the thread of
  // the window loop.
  void dispatch();
  // An X error named `resource`, and said that it does not exist
  // (`missing`): when it is a watched window (or its alias), that window is
  // gone, and its listener hears so once. Whether it is a window of ours
  // that is gone.
  bool error_names(unsigned long resource, bool missing);

 private:
  explicit WindowWatch(_XDisplay* display) : display_(display) {}
  struct Watched {
    unsigned long alias = 0;
    Listener listener;
    bool gone = false;
  };
  void tell(unsigned long window, Change change);
  _XDisplay* display_;
  std::map<unsigned long, Watched> windows_;
};

}  // namespace varnel::platform::gui
