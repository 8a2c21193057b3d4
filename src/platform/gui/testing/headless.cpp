/*
 * Runs the window loop without a display. HeadlessSurface writes its size, scale and a fixed 1/60
 * s step into the current ImGui IO at each frame and advances its clock. Its present asks
 * DamageTracker what changed and records each frame that drew pixels. HeadlessGui owns the atlas,
 * font cache, loaders and FrameLoop, and restores the previously current ImGui context when it is
 * destroyed. The input helpers write into the main context's IO, and the next step sees that
 * input.
 */
#include "platform/gui/testing/headless.h"

namespace varnel::platform::gui {

// The context has its size from the start, for what a test reads before
// the first frame.
void HeadlessSurface::attach(ImGuiContext*) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = size_;
  io.DisplayFramebufferScale = ImVec2(ppp_, ppp_);
  io.DeltaTime = 1.0f / 60.0f;
}

void HeadlessSurface::begin_frame() {
  attach(nullptr);
  time_ += ImGui::GetIO().DeltaTime;
}

uint64_t HeadlessSurface::present(ImDrawData& data, ImVec4 fill) {
  const Damage damage = frames_.damage(data, fill);
  if (damage.empty()) return 0;
  Presented p;
  p.whole = damage.whole;
  for (const PixelRect& r : damage.rects) p.pixels += static_cast<uint64_t>(r.area());
  // Scanning stops at the first command list that yields the atlas texture. A command counts only
  // if it has no user callback and uses the atlas's TexID.
  for (int n = 0; n < data.CmdListsCount && !p.font_texture; ++n)
    for (const ImDrawCmd& cmd : data.CmdLists[n]->CmdBuffer)
      if (!cmd.UserCallback && cmd.GetTexID() == ImGui::GetIO().Fonts->TexID) p.font_texture = cmd.GetTexID();
  presented_.push_back(p);
  return p.pixels;
}

HeadlessGui::HeadlessGui(ImVec2 display_size, float pixels_per_point) : ppp_(pixels_per_point) {
  previous_ = ImGui::GetCurrentContext();
  // The font cache exists before the loop is built, because the loop is given references to it.
  fonts_ = std::make_unique<FontCache>(&atlas_, ppp_);
  auto surface = std::make_unique<HeadlessSurface>(display_size, ppp_);
  main_surface_ = surface.get();
  loop_ = std::make_unique<FrameLoop>(*this, atlas_, *fonts_, loaders_, std::move(surface));
}

HeadlessGui::~HeadlessGui() {
  // The loop is torn down first; the context that was current before construction is then made
  // current again.
  loop_.reset();
  ImGui::SetCurrentContext(previous_);
}

void HeadlessGui::upload_font_atlas(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
  ++uploads_;
  // No texture is made. The atlas gets the fixed ID 1, so Presented::font_texture is 1 when text
  // was drawn and 0 when none was.
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
}

std::unique_ptr<Surface> HeadlessGui::open(const ViewportRequest& request) {
  return std::make_unique<HeadlessSurface>(request.inner_size, ppp_);
}

HeadlessSurface* HeadlessGui::secondary_surface(const std::string& id) {
  LoopWindow* w = loop_->secondary(id);
  return w ? static_cast<HeadlessSurface*>(&w->surface()) : nullptr;
}

FrameRequests& HeadlessGui::step(const std::function<void(FrameRequests&)>& body) {
  loop_->step(body);
  return loop_->last_frame();
}

int HeadlessGui::frames_until_settled(const std::function<void(FrameRequests&)>& body) {
  // Each window's input() is called once first, standing for the event that starts the settling.
  loop_->for_each_window([](LoopWindow& w) { w.input(); });
  int frames = 1;
  while (loop_->step(body) && frames <= SettleWatch::kMaxExtraFrames + 2) ++frames;
  return frames;
}

void HeadlessGui::mouse_move(ImVec2 pos) {
  ImGui::SetCurrentContext(context());
  // Input always goes to the main window's context, whatever context is current.
  ImGui::GetIO().MousePos = pos;
}

void HeadlessGui::mouse_button(bool down, int button) {
  ImGui::SetCurrentContext(context());
  ImGui::GetIO().MouseDown[button] = down;
}

void HeadlessGui::click(ImVec2 pos, const std::function<void(FrameRequests&)>& body, int button) {
  mouse_move(pos);
  step(body);
  // Move, press and release each get their own step, so ImGui sees them in separate frames.
  mouse_button(true, button);
  step(body);
  mouse_button(false, button);
  step(body);
}

}  // namespace varnel::platform::gui
