#include "platform/gui/window/frame_loop.h"

#include <utility>

#include "platform/gui/draw/glyph_snap.h"

namespace varnel::platform::gui {

LoopWindow::LoopWindow(std::unique_ptr<Surface> surface, ImFontAtlas* atlas, FontCache* fonts, Loaders* loaders,
                       ImGuiContext* kept)
    : surface_(std::move(surface)) {
  ImGuiContext* prev = ImGui::GetCurrentContext();
  context_ = kept ? kept : ImGui::CreateContext(atlas);
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  if (kept) io.AddFocusEvent(false);  // no key stays held from the window it had before
  io.IniFilename = nullptr;
  io.UserData = static_cast<DrawContext*>(&data_);  // draw_context() reads it so
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  data_.fonts = fonts;
  data_.loaders = loaders;
  apply_dark_style(ImGui::GetStyle());
  surface_->attach(context_);
  ImGui::SetCurrentContext(prev ? prev : context_);
}

LoopWindow::~LoopWindow() {
  if (ImGuiContext* context = release_context()) ImGui::DestroyContext(context);
  surface_.reset();
}

ImGuiContext* LoopWindow::release_context() {
  if (!context_) return nullptr;
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context_);
  surface_->detach();
  ImGui::GetIO().UserData = nullptr;
  ImGui::SetCurrentContext(prev == context_ ? nullptr : prev);
  return std::exchange(context_, nullptr);
}

bool LoopWindow::draw(FontCache& fonts, const std::function<void()>& body, bool may_discard) {
  ImGui::SetCurrentContext(context_);
  if (surface_->take_input()) settle_.input();
  surface_->begin_frame();
  ImGuiIO& io = ImGui::GetIO();
  // ImGui's coordinates are points; the fonts are rasterised at the pixels
  // they cover and scaled back to points.
  data_.pixels_per_point = io.DisplayFramebufferScale.x > 0 ? io.DisplayFramebufferScale.x : 1.0f;
  io.FontGlobalScale = 1.0f / data_.pixels_per_point;
  io.FontDefault = fonts.body(data_.pixels_per_point);
  ImGui::NewFrame();
  body();
  ImGui::Render();
  if (may_discard && fonts.needs_rebuild()) return false;
  snap_glyphs_to_pixels(*ImGui::GetDrawData(), io.Fonts->TexID, io.Fonts->TexUvWhitePixel);
  if (stats_) stats_->built();
  unsettled_ = settle_.wants_frame();
  // A hidden window's frame only answers its close request.
  if (!surface_->shown()) return true;
  // The look's window fill, so no black shows where the contents leave room.
  const uint64_t pixels = surface_->present(*ImGui::GetDrawData(), ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
  // Nothing drawn: the same pixels as the window shows now.
  if (pixels && stats_) stats_->presented(pixels);
  return true;
}

FrameLoop::FrameLoop(WindowHost& host, ImFontAtlas& atlas, FontCache& fonts, Loaders& loaders,
                     std::unique_ptr<Surface> main)
    : host_(host), atlas_(atlas), fonts_(fonts), loaders_(loaders) {
  main_ = std::make_unique<LoopWindow>(std::move(main), &atlas_, &fonts_, &loaders_);
  host_.upload_font_atlas(atlas_);
  ImGui::SetCurrentContext(main_->context());
}

FrameLoop::~FrameLoop() {
  secondaries_.clear();
  closed_.clear();
  host_.release();
  main_.reset();
}

LoopWindow* FrameLoop::secondary(const std::string& id) {
  auto it = secondaries_.find(id);
  return it == secondaries_.end() ? nullptr : it->second.window.get();
}

void FrameLoop::for_each_window(const std::function<void(LoopWindow&)>& fn) {
  fn(*main_);
  for (auto& [id, sec] : secondaries_)
    if (sec.window) fn(*sec.window);
}

void FrameLoop::rebuild_fonts() {
  if (!fonts_.rebuild_if_needed()) return;
  host_.upload_font_atlas(atlas_);
  // Every window draws its text from that texture.
  for_each_window([](LoopWindow& w) { w.surface().invalidate(); });
}

bool FrameLoop::step(const std::function<void(FrameRequests&)>& update) {
  rebuild_fonts();
  fonts_.next_frame();

  // Nothing moves on in a window that cannot be seen (a view's fade advances
  // per frame drawn).
  if (main_->surface().shown() || answer_close_) {
    answer_close_ = false;
    // A frame that asks for a new text size is drawn again at once with the
    // size rasterised, so no frame shows a stand-in size.
    FrameRequests frame;
    if (!main_->draw(fonts_, [&] { update(frame); }, true)) {
      rebuild_fonts();
      frame = FrameRequests{};
      main_->draw(fonts_, [&] { update(frame); }, false);
    }
    last_ = frame;
    // The sizes always kept are the main window's.
    fonts_.set_pixels_per_point(main_->data().pixels_per_point);
    follow(frame.take_requests());
  } else {
    main_->skipped();
  }
  for (auto& [id, sec] : secondaries_) {
    if (!sec.window) continue;
    LoopWindow& w = *sec.window;
    w.data().close_requested = w.surface().take_close_request();
    if (!w.surface().shown() && !w.data().close_requested) continue;
    w.draw(fonts_, [&] {
      if (sec.request.callback) sec.request.callback();
    }, false);
    answer_close_ |= w.data().close_requested;
    w.data().close_requested = false;
  }
  ImGui::SetCurrentContext(main_->context());
  bool another = answer_close_ || fonts_.needs_rebuild();
  for_each_window([&](LoopWindow& w) { another |= w.unsettled(); });
  return another;
}

void FrameLoop::follow(std::vector<ViewportRequest> requests) {
  for (auto it = secondaries_.begin(); it != secondaries_.end();) {
    bool wanted = false;
    for (auto& r : requests) wanted |= r.id == it->first;
    if (!wanted && it->second.window) closed_[it->first].reset(it->second.window->release_context());
    it = wanted ? std::next(it) : secondaries_.erase(it);
  }
  for (auto& r : requests) {
    auto it = secondaries_.find(r.id);
    if (it == secondaries_.end()) {
      // A window that cannot be made is not drawn while it stays requested,
      // and is tried again when it is requested anew.
      auto surface = host_.open(r);
      std::unique_ptr<LoopWindow> window;
      if (surface) {
        auto kept = closed_.extract(r.id);
        window = std::make_unique<LoopWindow>(std::move(surface), &atlas_, &fonts_, &loaders_,
                                              kept ? kept.mapped().release() : nullptr);
      }
      it = secondaries_.emplace(r.id, Secondary{std::move(window), {}}).first;
    } else if (it->second.window && it->second.request.title != r.title) {
      it->second.window->surface().set_title(r.title);
    }
    it->second.request = std::move(r);
  }
}

}  // namespace varnel::platform::gui
