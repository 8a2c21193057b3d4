#pragma once
// An ImGui context without a window or renderer, for testing widgets: the
// display size is set, the atlas (our fonts) is built, frames run on demand
// and mouse input is injected.

#include <imgui.h>

#include <functional>
#include <memory>

#include "platform/gui/gui.h"
#include "platform/gui/settle.h"

namespace varnel::platform::gui {

class HeadlessGui {
 public:
  explicit HeadlessGui(ImVec2 display_size = ImVec2(800, 800));
  ~HeadlessGui();
  HeadlessGui(const HeadlessGui&) = delete;
  HeadlessGui& operator=(const HeadlessGui&) = delete;

  // One frame: NewFrame, body, Render. Fonts asked for in a frame are built
  // before the next one, as the real loop does. Returns the frame's requests.
  Frame& frame(const std::function<void(Frame&)>& body);

  // What the window loop does after an input event: one frame, then more
  // while ImGui has not settled (bounded). Returns the frames run.
  int frames_until_settled(const std::function<void(Frame&)>& body);

  void mouse_move(ImVec2 pos);
  void mouse_button(bool down, int button = 0);
  // Three frames: one at `pos` with the button up (windows appear and are
  // hovered), one with it down, one with it up again.
  void click(ImVec2 pos, const std::function<void(Frame&)>& body, int button = 0);

  ImGuiContext* context() const { return context_; }
  ContextData& data() { return data_; }
  FontCache& fonts() { return *fonts_; }
  Loaders& loaders() { return loaders_; }
  ImDrawData* draw_data() { return ImGui::GetDrawData(); }
  double time() const { return time_; }

 private:
  ImFontAtlas atlas_;
  std::unique_ptr<FontCache> fonts_;
  Loaders loaders_;
  ContextData data_;
  ImGuiContext* context_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  Frame frame_;
  SettleWatch settle_;
  double time_ = 0;
};

}  // namespace varnel::platform::gui
