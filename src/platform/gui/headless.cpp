/*
 * Runs an ImGui context with no window for tests: the constructor makes the context on the
 * harness's own atlas, puts ContextData in io.UserData so context_data() finds the FontCache and
 * Loaders, and builds the atlas once. Each frame makes that context current, rebuilds fonts asked
 * for earlier, then runs NewFrame, the body and Render.
 */
#include "platform/gui/headless.h"

namespace varnel::platform::gui {

HeadlessGui::HeadlessGui(ImVec2 display_size) {
  previous_ = ImGui::GetCurrentContext();
  fonts_ = std::make_unique<FontCache>(&atlas_);
  context_ = ImGui::CreateContext(&atlas_);
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display_size;
  io.DeltaTime = 1.0f / 60.0f;
  io.UserData = &data_;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  data_.fonts = fonts_.get();
  data_.loaders = &loaders_;
  apply_dark_style(ImGui::GetStyle());
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The atlas must be built before the first NewFrame; tag 1 is only a non-null texture id.
  atlas_.GetTexDataAsAlpha8(&pixels, &w, &h);
  atlas_.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
}

HeadlessGui::~HeadlessGui() {
  ImGui::DestroyContext(context_);
  // Restores whichever context was current at construction, even a null one.
  ImGui::SetCurrentContext(previous_);
}

Frame& HeadlessGui::frame(const std::function<void(Frame&)>& body) {
  ImGui::SetCurrentContext(context_);
  // A rebuild replaces the atlas pixels, so they are fetched and tagged again.
  if (fonts_->rebuild_if_needed()) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas_.GetTexDataAsAlpha8(&pixels, &w, &h);
    atlas_.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
  }
  fonts_->next_frame();
  ImGuiIO& io = ImGui::GetIO();
  io.FontDefault = fonts_->body();
  time_ += io.DeltaTime;
  // Clears the last frame's requests; the returned reference holds only until the next frame.
  frame_ = Frame{};
  ImGui::NewFrame();
  body(frame_);
  ImGui::Render();
  return frame_;
}

int HeadlessGui::frames_until_settled(const std::function<void(Frame&)>& body) {
  settle_.input();
  int frames = 0;
  // A do-while, so one frame always runs even when nothing is pending.
  do {
    frame(body);
    ++frames;
  } while (settle_.wants_frame());
  return frames;
}

void HeadlessGui::mouse_move(ImVec2 pos) {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().MousePos = pos;
}

void HeadlessGui::mouse_button(bool down, int button) {
  ImGui::SetCurrentContext(context_);
  ImGui::GetIO().MouseDown[button] = down;
}

void HeadlessGui::click(ImVec2 pos, const std::function<void(Frame&)>& body, int button) {
  mouse_move(pos);
  frame(body);
  mouse_button(true, button);
  frame(body);
  mouse_button(false, button);
  frame(body);
}

}  // namespace varnel::platform::gui
