#pragma once
// The window loop's frame step (frame_loop.h) over windows without a display
// or renderer, for testing widgets and the loop itself: the display size is
// set, the atlas (our fonts) is built, frames run on demand, mouse input is
// injected, and what each window presented is recorded.

#include <imgui.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/draw/frame_compare.h"
#include "platform/gui/window/frame_loop.h"
#include "platform/gui/window/gui.h"

namespace varnel::platform::gui {

// A window without a display: presents by matching frames as a native
// window does, and keeps what it decided.
class HeadlessSurface : public Surface {
 public:
  // `size` in points, drawn at `pixels_per_point`.
  explicit HeadlessSurface(ImVec2 size, float pixels_per_point = 1.0f) : size_(size), ppp_(pixels_per_point) {}

  struct Presented {
    bool whole = false;
    uint64_t pixels = 0;
    ImTextureID font_texture{};  // the texture its text was drawn with (0: none)
  };

  void attach(ImGuiContext*) override;
  void begin_frame() override;
  uint64_t present(ImDrawData& data, ImVec4 fill) override;
  void invalidate() override { frames_.invalidate(); }
  bool take_close_request() override { return std::exchange(close_request_, false); }
  bool shown() const override { return shown_; }

  // As the window's events would: a new size, another display scale, a
  // close request, hidden or shown again (which loses its contents).
  void resize(ImVec2 size) { size_ = size; }
  void set_pixels_per_point(float pixels_per_point) { ppp_ = pixels_per_point; }
  void request_close() { close_request_ = true; }
  void set_shown(bool shown) {
    if (shown && !shown_) invalidate();
    shown_ = shown;
  }
  // Every frame that put pixels on screen, in order.
  const std::vector<Presented>& presented() const { return presented_; }
  double time() const { return time_; }

 private:
  ImVec2 size_;
  float ppp_;
  DamageTracker frames_;
  std::vector<Presented> presented_;
  bool close_request_ = false;
  bool shown_ = true;
  double time_ = 0;
};

class HeadlessGui : public WindowHost {
 public:
  // A main window of `display_size` points at `pixels_per_point`; secondary
  // windows open at the same scale.
  explicit HeadlessGui(ImVec2 display_size = ImVec2(800, 800), float pixels_per_point = 1.0f);
  ~HeadlessGui() override;
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  // One step of the window loop with `body` as the main window's update.
  // Returns the main frame's requests (the secondary windows they ask for
  // are opened and drawn by the step, as in the program).
  FrameRequests& step(const std::function<void(FrameRequests&)>& body);

  // What the window loop does after an input event: steps while the loop
  // wants another frame (bounded by the settle watch). Returns the steps run.
  int frames_until_settled(const std::function<void(FrameRequests&)>& body);

  void mouse_move(ImVec2 pos);
  void mouse_button(bool down, int button = 0);
  // Three frames: one at `pos` with the button up (windows appear and are
  // hovered), one with it down, one with it up again.
  void click(ImVec2 pos, const std::function<void(FrameRequests&)>& body, int button = 0);

  ImGuiContext* context() const { return loop_->main().context(); }
  ContextData& data() { return loop_->main().data(); }
  FontCache& fonts() { return *fonts_; }
  Loaders& loaders() { return loaders_; }
  ImDrawData* draw_data() { return ImGui::GetDrawData(); }
  double time() const { return main_surface_->time(); }
  FrameLoop& loop() { return *loop_; }
  HeadlessSurface& surface() { return *main_surface_; }
  // The surface of the secondary window `id`, if open.
  HeadlessSurface* secondary_surface(const std::string& id);
  // Texture uploads of the atlas so far.
  int atlas_uploads() const { return uploads_; }

 private:
  void upload_font_atlas(ImFontAtlas& atlas) override;
  std::unique_ptr<Surface> open(const ViewportRequest& request) override;

  ImFontAtlas atlas_;
  std::unique_ptr<FontCache> fonts_;
  Loaders loaders_;
  HeadlessSurface* main_surface_ = nullptr;
  std::unique_ptr<FrameLoop> loop_;
  ImGuiContext* previous_ = nullptr;
  float ppp_;
  int uploads_ = 0;
};

}  // namespace varnel::platform::gui
