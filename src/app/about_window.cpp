#include "app/about_window.h"

#include "platform/gui/gui.h"

namespace varnel::app {

void about_viewport_ui(std::atomic<bool>& show_about) {
  // The package name, version, author, link and licences are not shown yet:
  // the window is empty apart from the close handling.
  if (platform::gui::close_requested()) show_about.store(false, std::memory_order_relaxed);
}

}  // namespace varnel::app
