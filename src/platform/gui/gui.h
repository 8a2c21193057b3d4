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
#include "platform/gui/fonts.h"
#include "platform/gui/image.h"
#include "platform/gui/store.h"
#include "platform/gui/stroke_image.h"
#include "platform/gui/theme.h"

namespace varnel::platform::gui {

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
  // Where to write the checks of every window's presented pixels (present.h), if at all.
  std::optional<std::string> present_check_file;
};

// Asks the loop for a new frame. Any thread, any time; wakes the loop at once.
void request_repaint();

// Per-context data of ours, kept in ImGuiIO::UserData of every ImGui context
// that this layer (or the headless harness) makes.
struct ContextData {
  FontCache* fonts = nullptr;
  Loaders* loaders = nullptr;
  bool close_requested = false;   // the window of this context was asked to close
  float pixels_per_point = 1.0f;  // of the window's frame being drawn
  // Additive strokes rasterised into images here (stroke_image.h): the
  // window's driver rasterises in software (gl_driver.h).
  bool cpu_stroke_images = true;
  std::vector<StrokeImageSlot> stroke_images;  // draw_additive_strokes', by owner
};
// The current ImGui context's data (null in a context we did not make).
ContextData* context_data();
// The proportional font at `size_points` in the current context, rasterised
// at its pixels per point.
ImFont* font(float size_points);
// The same, for drawing `text`: large sizes hold only the characters drawn.
ImFont* font(float size_points, std::string_view text);

// A deferred secondary window. The callback is kept until a frame no longer
// requests the window and is called whenever that window is drawn, with that
// window's ImGui context current (ImGui::GetCurrentContext()). The context
// outlives the window: opened again under the same id, the window has its
// widgets' memory (scroll positions, open sections) back.
struct ViewportRequest {
  std::string id;
  std::string title;
  ImVec2 inner_size{400, 400};
  std::function<void()> callback;
};

// ImGui draws its anti-aliased edges a point wide, and sets that anew for
// every window it begins: two pixels of blur at a display scale of 2. Called
// right after a window or popup begins, its edges are one pixel wide.
void pixel_fringe();

// Whether the window being drawn was asked to close in this pass (its close
// button or the system's close command).
bool close_requested();

class Frame {
 public:
  // Requests the secondary window `id` for this frame (replacing its callback).
  void show_viewport_deferred(ViewportRequest request);
  const std::vector<ViewportRequest>& requests() const { return requests_; }
  std::vector<ViewportRequest> take_requests() { return std::move(requests_); }

 private:
  std::vector<ViewportRequest> requests_;
};

class App {
 public:
  virtual ~App() = default;
  // Once per frame of the main window, its ImGui context current.
  virtual void update(Frame& frame) = 0;
  virtual void save(Storage& storage) { (void)storage; }
  virtual void on_exit() {}
  virtual std::chrono::milliseconds auto_save_interval() const { return std::chrono::seconds(30); }
  virtual bool persist_gui_memory() const { return true; }
};

struct CreationContext {
  Storage* storage = nullptr;  // null when there is no storage directory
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
