#pragma once
// The frame step of the window loop, apart from where its windows come from:
// the program runs it over GLFW windows (gui.cpp), the tests over headless
// ones (headless.h), so what the tests drive is what the program runs.
//
// One step: the font atlas rebuilt (and its one texture updated) when a
// frame asked for a size it lacks; the main window's frame, drawn again at
// once when it asked for such a size; the secondary windows it requested
// opened, kept or closed, and each drawn; and whether another frame is
// wanted (a context not settled, a size still to rasterise, a window still
// bringing in its new size, a close to be answered). A hidden window is not
// drawn: while the main one is hidden, the secondary windows stay as its
// last frame asked.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/widgets/context.h"
#include "platform/gui/widgets/fonts.h"
#include "platform/gui/widgets/theme.h"
#include "platform/gui/window/frame_requests.h"
#include "platform/gui/window/frame_stats.h"
#include "platform/gui/window/settle.h"

namespace varnel::platform::gui {

// Where a window's frames go: a native window with its GL context, or a
// headless stand-in.
class Surface {
 public:
  virtual ~Surface() = default;
  // Once, with the window's new ImGui context current (its platform backend).
  virtual void attach(ImGuiContext* context) { (void)context; }
  // Once, with that context current, before it is destroyed.
  virtual void detach() {}
  // Before ImGui::NewFrame in the window's context: its GL context current,
  // the display size, time step and input in ImGuiIO.
  virtual void begin_frame() = 0;
  // Puts the rendered frame on screen, the rest of the window in `fill`.
  // Returns the pixels drawn: 0 when the window shows that frame already.
  virtual uint64_t present(ImDrawData& data, ImVec4 fill) = 0;
  // Its contents are lost or a texture it draws with changed: the next
  // frame is presented whole.
  virtual void invalidate() = 0;
  // The window needs another frame whatever the app draws.
  virtual bool wants_frame() const { return false; }
  // Whether input arrived for the window since the last call.
  virtual bool take_input() { return false; }
  // Whether the window was asked to close since the last call.
  virtual bool take_close_request() { return false; }
  // Whether the window can be seen (viewable and not wholly covered; a
  // minimised window is not). The loop builds no frame for a hidden window but one that answers
  // its close request, and presents none; shown again, the window's next
  // frame is presented whole.
  virtual bool shown() const { return true; }
  virtual void set_title(const std::string& title) { (void)title; }
};

// What the step needs of the platform beyond one window.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // The atlas's pixels changed: updates the one texture every window draws
  // its text with and sets the atlas's TexID to it.
  virtual void upload_font_atlas(ImFontAtlas& atlas) = 0;
  // A new secondary window; null when it cannot be made (said in the log).
  virtual std::unique_ptr<Surface> open(const ViewportRequest& request) = 0;
  // Before the main window goes: what the windows shared is released.
  virtual void release() {}
};

// One window of the loop: its surface and its own ImGui context.
class LoopWindow {
 public:
  // Makes the window's ImGui context (sharing `atlas`), or takes `kept` over.
  LoopWindow(std::unique_ptr<Surface> surface, ImFontAtlas* atlas, FontCache* fonts, Loaders* loaders,
             ImGuiContext* kept = nullptr);
  ~LoopWindow();
  // Hands the ImGui context over, unbound from the window, which no longer
  // destroys it.
  ImGuiContext* release_context();
  LoopWindow(const LoopWindow&) = delete;
  LoopWindow& operator=(const LoopWindow&) = delete;

  // Runs one frame and presents it, unless it asked for a font size the
  // atlas lacks and `may_discard` (then false: the caller rebuilds the atlas
  // and draws again).
  bool draw(FontCache& fonts, const std::function<void()>& body, bool may_discard);

  Surface& surface() { return *surface_; }
  ImGuiContext* context() const { return context_; }
  ContextData& data() { return data_; }
  // Another frame is wanted for it now (never while it is hidden).
  bool unsettled() const { return surface_->shown() && (unsettled_ || surface_->wants_frame()); }
  void set_stats(FrameStats* stats) { stats_ = stats; }
  // A step that built no frame of it: its counters still go out once a second.
  void skipped() {
    if (stats_) stats_->maybe_write();
  }
  // New input for this window: frames may run again until it settles.
  void input() { settle_.input(); }

 private:
  std::unique_ptr<Surface> surface_;
  ImGuiContext* context_ = nullptr;
  ContextData data_;
  SettleWatch settle_;
  bool unsettled_ = false;
  FrameStats* stats_ = nullptr;
};

class FrameLoop {
 public:
  // `main` becomes the main window; the atlas is uploaded for it at once.
  FrameLoop(WindowHost& host, ImFontAtlas& atlas, FontCache& fonts, Loaders& loaders,
            std::unique_ptr<Surface> main);
  ~FrameLoop();
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // One frame of every window, `update` drawing the main one. Returns
  // whether another frame is wanted now. Leaves the main context current.
  bool step(const std::function<void(FrameRequests&)>& update);

  LoopWindow& main() { return *main_; }
  // The secondary window `id`, if open.
  LoopWindow* secondary(const std::string& id);
  // Whether the ImGui context of a closed secondary window `id` is kept.
  bool keeps_context_of(const std::string& id) const { return closed_.count(id) != 0; }
  size_t secondary_count() const { return secondaries_.size(); }
  // The requests of the last step's main frame.
  FrameRequests& last_frame() { return last_; }
  // Every window, the main one first.
  void for_each_window(const std::function<void(LoopWindow&)>& fn);

 private:
  struct Secondary {
    std::unique_ptr<LoopWindow> window;
    ViewportRequest request;
  };
  void rebuild_fonts();
  // Opens, keeps or closes the secondary windows as the main frame asked.
  void follow(std::vector<ViewportRequest> requests);

  WindowHost& host_;
  ImFontAtlas& atlas_;
  FontCache& fonts_;
  Loaders& loaders_;
  struct ContextDeleter {
    void operator()(ImGuiContext* c) const { ImGui::DestroyContext(c); }
  };
  std::unique_ptr<LoopWindow> main_;
  std::map<std::string, Secondary> secondaries_;
  // The ImGui contexts of closed secondary windows, by id: opened again, a
  // window takes its own back, so what ImGui remembers of its widgets
  // (scroll positions, open sections) lasts for the run.
  std::map<std::string, std::unique_ptr<ImGuiContext, ContextDeleter>> closed_;
  FrameRequests last_;
  // A secondary window answered its close request: the main window's next
  // frame, which decides whether it stays, is built even while hidden.
  bool answer_close_ = false;
};

}  // namespace varnel::platform::gui
