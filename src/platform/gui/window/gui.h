#pragma once
// The window shell: one native main window (GLFW, OpenGL 3.3 core) running an
// application object frame by frame, with deferred secondary windows, the
// per-user store and the dark look.

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/error.h"
#include "platform/gui/widgets/context.h"
#include "platform/gui/widgets/image.h"
#include "platform/gui/window/frame_requests.h"
#include "platform/store/store.h"

namespace varnel::platform::gui {

class PresentObserver;  // draw/present.h

// Sizes are in points, the desktop's unit: a window of 800 x 800 points is
// 1600 x 1600 pixels on a display of scale 2.
struct WindowOptions {
  ImVec2 inner_size{800, 800};
  std::optional<ImVec2> min_inner_size;
  std::string app_id;               // storage directory and X11 class
  std::optional<std::string> title; // the application name when absent
  std::optional<Image> icon;
  bool persist_window = true;       // restore position and size (in points) from the store
  // Where to write the main window's frame counters (frame_stats.h), if at all.
  std::optional<std::string> frame_stats_file;
  // Told of every window's settled presents (a test harness's check of the
  // pixels, testing/present_check.h), if anything is.
  PresentObserver* present_observer = nullptr;
};

// Asks the loop for a new frame. Any thread, any time; wakes the loop at once.
void request_repaint();

class App {
 public:
  virtual ~App() = default;
  // Once per frame of the main window, its ImGui context current.
  virtual void update(FrameRequests& frame) = 0;
  virtual void save(store::Storage& storage) { (void)storage; }
  virtual void on_exit() {}
  virtual std::chrono::milliseconds auto_save_interval() const { return std::chrono::seconds(30); }
  virtual bool persist_gui_memory() const { return true; }
};

struct CreationContext {
  store::Storage* storage = nullptr;  // null when there is no storage directory
  Loaders* loaders = nullptr;
};

using AppCreator = std::function<std::unique_ptr<App>(CreationContext&)>;

// Keys of the store that belong to the toolkit.
inline constexpr const char* kImguiIniKey = "imgui_ini";
inline constexpr const char* kWindowKey = "window";

// Runs the loop until the main window is closed. Then saves once more, calls
// on_exit, and drops the app. An error when the window or its GL context cannot
// be made. An exception out of the app's update or save leaves run() (the
// windows are torn down on the way) without the final save; one out of
// on_exit leaves it the same way, after that save.
Result<void> run(const std::string& app_name, const WindowOptions& options,
                 const AppCreator& creator);

}  // namespace varnel::platform::gui
