#include "platform/gui/window/gui.h"

#include <GLFW/glfw3.h>
#include <malloc.h>
#include <backends/imgui_impl_glfw.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <utility>

#include "platform/gui/window/close_signals.h"
#include "platform/gui/window/frame_loop.h"
#include "platform/gui/window/frame_stats.h"
#include "platform/gui/draw/gl_driver.h"
#include "platform/gui/draw/present.h"
#include "platform/gui/draw/renderer.h"
#include "platform/gui/window/wake.h"
#include "platform/gui/window/window_geometry.h"
#include "platform/gui/window/window_input.h"
#include "platform/gui/window/window_watch.h"
#include "platform/gui/x11/x_errors.h"
#include "platform/log/log.h"

// From GLFW's native access (its header also wants the X and GLX headers).
extern "C" unsigned long glfwGetX11Window(GLFWwindow* window);
extern "C" unsigned long glfwGetGLXWindow(GLFWwindow* window);
extern "C" struct _XDisplay* glfwGetX11Display(void);

namespace varnel::platform::gui {

namespace {

std::mutex g_glfw_mutex;  // guards posting an empty event against glfwTerminate
bool g_glfw_live = false;
std::atomic<bool> g_repaint{false};
std::atomic<bool> g_wakes_by_fd{false};  // request_repaint needs no X message
std::atomic<int> g_frames_pending{0};
// When a window last changed size or the font atlas was last rebuilt, until
// the memory they left is given back (on the loop's thread only).
std::optional<std::chrono::steady_clock::time_point> g_left_memory_at;
std::mutex g_error_mutex;  // GLFW may report an error on a thread calling request_repaint
std::string g_last_glfw_error_text;

void on_glfw_error(int, const char* description) {
  std::lock_guard lock(g_error_mutex);
  g_last_glfw_error_text = description ? description : "";
}

std::string last_glfw_error(const char* fallback) {
  std::lock_guard lock(g_error_mutex);
  return g_last_glfw_error_text.empty() ? fallback : g_last_glfw_error_text;
}

spdlog::logger& logger() { return log::target("varnel::platform::gui"); }

// A size or an atlas that stays this long counts as settled.
constexpr std::chrono::milliseconds kSettled{1000};

void want_frames(int n) {
  int cur = g_frames_pending.load();
  while (cur < n && !g_frames_pending.compare_exchange_weak(cur, n)) {
  }
}

// A native window with its GL context, its renderer and what its events
// told of its size, focus and pointer. GLFW's user pointer holds it; each
// event is forwarded with the window's ImGui context current, then frames
// are drawn until ImGui settles (settle.h). The watch, when there is one,
// tells it whether the window can be seen, or is gone.
class GlfwSurface : public Surface {
 public:
  // Takes `window` (destroyed on failure too); makes its renderer. Its
  // presents are told to `observer` when there is one.
  static Result<std::unique_ptr<GlfwSurface>> create(GLFWwindow* window, PresentObserver* observer,
                                                     const std::string& title, WindowWatch* watch) {
    std::unique_ptr<GlfwSurface> s(new GlfwSurface(window));
    glfwMakeContextCurrent(window);
    auto r = Renderer::create();
    if (!r) return r.error();
    s->renderer_.reset(*r);
    // Asked once, kept for the window's life (gl_driver.h).
    s->presentation_ = current_presentation();
    logger().debug("{}: GL renderer {}, {}", title, reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                   s->presentation_.partial_copies ? "partial copies" : "whole swaps");
    // Swaps in step with the display, where a driver can keep it.
    glfwSwapInterval(1);
    s->presenter_.emplace(window, s->presentation_);
    if (observer) s->presenter_->set_observer(observer, title);
    if (watch) {
      s->watch_ = watch;
      GlfwSurface* surface = s.get();
      s->shown_ = watch->watch(glfwGetX11Window(window), glfwGetGLXWindow(window),
                               [surface](WindowWatch::Change c) { surface->changed(c); });
    }
    return s;
  }

  ~GlfwSurface() override {
    glfwSetWindowUserPointer(window_, nullptr);
    if (renderer_ && !gone_) {
      glfwMakeContextCurrent(window_);
      renderer_.reset();
    }
    const unsigned long x_window = glfwGetX11Window(window_);
    glfwDestroyWindow(window_);
    // After the window: an error its end causes still names a window of ours.
    if (watch_) watch_->forget(x_window);
  }

  void attach(ImGuiContext* context) override {
    context_ = context;
    if (ContextData* data = context_data()) data->cpu_stroke_images = presentation_.cpu_stroke_images;
    glfwSetWindowUserPointer(window_, this);
    // The backend maps keys and the clipboard and takes the forwarded
    // events; the frame's display, time and pointer are ours (begin_frame).
    backend_ = ImGui_ImplGlfw_InitForOpenGL(window_, false);
    install_callbacks();
    // Once; the callbacks keep these from here on.
    int w = 0, h = 0;
    glfwGetWindowSize(window_, &w, &h);
    input_.size = ImVec2(static_cast<float>(w), static_cast<float>(h));
    glfwGetFramebufferSize(window_, &w, &h);
    input_.framebuffer = ImVec2(static_cast<float>(w), static_cast<float>(h));
    double x = 0, y = 0;
    glfwGetCursorPos(window_, &x, &y);
    input_.cursor = ImVec2(static_cast<float>(x), static_cast<float>(y));
    float scale_x = 1, scale_y = 1;
    glfwGetWindowContentScale(window_, &scale_x, &scale_y);
    input_.content_scale = scale_x > 0 ? scale_x : 1.0f;
    input_.cursor_inside = glfwGetWindowAttrib(window_, GLFW_HOVERED) != 0;
    input_.focused = glfwGetWindowAttrib(window_, GLFW_FOCUSED) != 0;
    glfwGetWindowPos(window_, &position_.x, &position_.y);
  }

  void detach() override {
    if (backend_) ImGui_ImplGlfw_Shutdown();
    backend_ = false;
  }

  // The platform's part of a new ImGui frame, from what the events left in
  // `input_`: no request to the X server (GLFW keeps the buttons' state).
  // A window that is gone has no GL context to make current, no pointer.
  void begin_frame() override {
    if (!gone_) glfwMakeContextCurrent(window_);
    ImGuiIO& io = ImGui::GetIO();
    if (io.WantSetMousePos && input_.focused && !gone_) {
      const float per_point = input_.coordinates_per_point();
      glfwSetCursorPos(window_, io.MousePos.x * per_point, io.MousePos.y * per_point);
    }
    bool held[ImGuiMouseButton_COUNT];
    for (int i = 0; i < ImGuiMouseButton_COUNT; ++i) held[i] = glfwGetMouseButton(window_, i) == GLFW_PRESS;
    input_.new_frame(io, glfwGetTime(), held);
    if (!gone_) cursors_.update(window_);
  }

  uint64_t present(ImDrawData& data, ImVec4 fill) override {
    return presenter_->present(*renderer_, data, static_cast<int>(input_.framebuffer.x),
                               static_cast<int>(input_.framebuffer.y), fill);
  }
  void invalidate() override { presenter_->invalidate(); }
  bool wants_frame() const override { return presenter_->wants_frame(); }
  bool take_input() override { return std::exchange(input_arrived_, false); }
  // A window gone asks to close until it is dropped.
  bool take_close_request() override {
    const bool asked = glfwWindowShouldClose(window_) || gone_;
    glfwSetWindowShouldClose(window_, GLFW_FALSE);
    return asked;
  }
  bool shown() const override { return shown_ && !gone_; }
  void set_title(const std::string& title) override { glfwSetWindowTitle(window_, title.c_str()); }

  // The window's size in points, as it is saved.
  ImVec2 size_in_points() const {
    const float per_point = input_.coordinates_per_point();
    return ImVec2(input_.size.x / per_point, input_.size.y / per_point);
  }
  // The smallest size the window may take, in points; kept in points when
  // the scale changes.
  void set_min_size(ImVec2 points) {
    min_size_ = points;
    apply_min_size();
  }
  static GlfwSurface* of(GLFWwindow* w) { return static_cast<GlfwSurface*>(glfwGetWindowUserPointer(w)); }
  // Where the window is: asked of GLFW while it exists, as its events last
  // told once it is gone.
  WindowGeometry geometry() const {
    if (gone_)
      return {position_.x, position_.y, static_cast<int>(input_.size.x), static_cast<int>(input_.size.y)};
    WindowGeometry g;
    glfwGetWindowPos(window_, &g.x, &g.y);
    glfwGetWindowSize(window_, &g.width, &g.height);
    return g;
  }

 private:
  explicit GlfwSurface(GLFWwindow* window) : window_(window) {}

  void apply_min_size() {
    if (!min_size_) return;
    const float per_point = input_.coordinates_per_point();
    glfwSetWindowSizeLimits(window_, static_cast<int>(std::ceil(min_size_->x * per_point)),
                            static_cast<int>(std::ceil(min_size_->y * per_point)), GLFW_DONT_CARE, GLFW_DONT_CARE);
  }

  // From the watch, or from an X error that names the window: only flags
  // and GLFW's own close flag, no request to the X server.
  void changed(WindowWatch::Change change) {
    switch (change) {
      case WindowWatch::Change::Shown:
        if (!shown_) invalidate();  // what could not be seen was not kept
        shown_ = true;
        break;
      case WindowWatch::Change::Hidden: shown_ = false; break;
      case WindowWatch::Change::Gone:
        // As a close request: the main window's loop ends, a secondary
        // window's callback sees the request.
        gone_ = true;
        glfwSetWindowShouldClose(window_, GLFW_TRUE);
        break;
    }
    want_frames(1);
  }

  // Input arrived: the window's context is current while the backend takes
  // it, and frames run until that context settles.
  struct Forward {
    explicit Forward(GlfwSurface* s) : prev(ImGui::GetCurrentContext()) {
      ImGui::SetCurrentContext(s->context_);
      s->input_arrived_ = true;
      want_frames(1);
    }
    ~Forward() { ImGui::SetCurrentContext(prev); }
    ImGuiContext* prev;
  };

  void install_callbacks() {
    GLFWwindow* w = window_;
    glfwSetWindowFocusCallback(w, [](GLFWwindow* w, int f) {
      Forward s(of(w));
      ImGui_ImplGlfw_WindowFocusCallback(w, f);
      of(w)->input_.focused = f != 0;
    });
    glfwSetCursorEnterCallback(w, [](GLFWwindow* w, int e) {
      Forward s(of(w));
      ImGui_ImplGlfw_CursorEnterCallback(w, e);
      of(w)->input_.cursor_inside = e != 0;
    });
    glfwSetCursorPosCallback(w, [](GLFWwindow* w, double x, double y) {
      Forward s(of(w));
      of(w)->input_.cursor = ImVec2(static_cast<float>(x), static_cast<float>(y));
    });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* w, int b, int a, int m) {
      Forward s(of(w));
      ImGui_ImplGlfw_MouseButtonCallback(w, b, a, m);
      if (a == GLFW_PRESS) of(w)->input_.pressed(b);
    });
    glfwSetScrollCallback(w, [](GLFWwindow* w, double x, double y) {
      Forward s(of(w));
      ImGui_ImplGlfw_ScrollCallback(w, x, y);
    });
    glfwSetKeyCallback(w, [](GLFWwindow* w, int k, int sc, int a, int m) {
      Forward s(of(w));
      ImGui_ImplGlfw_KeyCallback(w, k, sc, a, m);
    });
    glfwSetCharCallback(w, [](GLFWwindow* w, unsigned c) {
      Forward s(of(w));
      ImGui_ImplGlfw_CharCallback(w, c);
    });
    glfwSetWindowPosCallback(w, [](GLFWwindow* w, int x, int y) { of(w)->position_ = {x, y}; });
    // A new size or lost contents: the next frame is presented whole
    // whatever it draws (and the presenter brings a new size in, present.h).
    glfwSetWindowSizeCallback(w, [](GLFWwindow* w, int x, int y) {
      of(w)->input_.size = ImVec2(static_cast<float>(x), static_cast<float>(y));
      of(w)->invalidate();
      want_frames(1);
    });
    glfwSetFramebufferSizeCallback(w, [](GLFWwindow* w, int x, int y) {
      g_left_memory_at = std::chrono::steady_clock::now();
      of(w)->input_.framebuffer = ImVec2(static_cast<float>(x), static_cast<float>(y));
      of(w)->invalidate();
      want_frames(1);
    });
    glfwSetWindowRefreshCallback(w, [](GLFWwindow* w) {
      of(w)->invalidate();
      want_frames(1);
    });
    glfwSetWindowCloseCallback(w, [](GLFWwindow*) { want_frames(1); });
    // Moved to a display of another scale: every size in points takes
    // other pixels (the platform resizes the window itself where it must).
    glfwSetWindowContentScaleCallback(w, [](GLFWwindow* w, float x, float) {
      of(w)->input_.content_scale = x > 0 ? x : 1.0f;
      of(w)->apply_min_size();
      of(w)->invalidate();
      want_frames(1);
    });
  }

  GLFWwindow* window_;
  std::unique_ptr<Renderer> renderer_;
  Presentation presentation_;
  std::optional<WindowPresenter> presenter_;  // what the window shows now
  ImGuiContext* context_ = nullptr;
  bool backend_ = false;
  bool input_arrived_ = false;
  WindowInput input_;
  MouseCursors cursors_;
  std::optional<ImVec2> min_size_;
  WindowWatch* watch_ = nullptr;
  bool shown_ = true;
  bool gone_ = false;
  struct {
    int x = 0, y = 0;
  } position_;  // as the events told; the size is input_'s
};

// The secondary windows share the main window's GL objects, so one font
// texture serves every window; it lives as long as the main window.
class GlfwHost : public WindowHost {
 public:
  GlfwHost(GLFWwindow* main, PresentObserver* observer, WindowWatch* watch)
      : main_(main), observer_(observer), watch_(watch) {}

  void upload_font_atlas(ImFontAtlas& atlas) override {
    glfwMakeContextCurrent(main_);
    texture_.upload(atlas);
    g_left_memory_at = std::chrono::steady_clock::now();
  }

  std::unique_ptr<Surface> open(const ViewportRequest& r) override {
    GLFWwindow* w = glfwCreateWindow(static_cast<int>(r.inner_size.x), static_cast<int>(r.inner_size.y),
                                     r.title.c_str(), nullptr, main_);
    if (!w) {
      logger().error("Could not open the window {}: {}", r.title, last_glfw_error("unknown error"));
      return nullptr;
    }
    auto surface = GlfwSurface::create(w, observer_, r.title, watch_);
    if (!surface) {
      logger().error("Could not open the window {}: {}", r.title, surface.error().message());
      return nullptr;
    }
    return std::move(*surface);
  }

  void release() override {
    glfwMakeContextCurrent(main_);
    texture_.release();
  }

 private:
  GLFWwindow* main_;
  PresentObserver* observer_;
  WindowWatch* watch_;
  FontTexture texture_;
};

// Everything run() sets up, torn down in reverse on any way out.
struct Shell {
  ImFontAtlas atlas;
  std::unique_ptr<FontCache> fonts;
  Loaders loaders;
  std::optional<std::filesystem::path> store_path;
  std::optional<store::Storage> storage;
  GLFWwindow* window = nullptr;  // the main one, owned by its surface
  std::unique_ptr<WindowWatch> watch;
  std::optional<GlfwHost> host;
  std::unique_ptr<FrameLoop> loop;
  std::unique_ptr<App> app;
  std::unique_ptr<FrameStats> stats;

  ~Shell() {
    app.reset();
    loop.reset();
    ImGui::SetCurrentContext(nullptr);
    {
      std::lock_guard lock(g_glfw_mutex);
      if (g_glfw_live) glfwTerminate();
      g_glfw_live = false;
    }
    // After GLFW's last requests: the errors of a window gone from outside
    // come as late as its last round trip.
    on_x_window_error({});
  }
};

void save_all(Shell& s, bool persist_window) {
  if (!s.storage) return;
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(s.loop->main().context());
  s.app->save(*s.storage);
  if (s.app->persist_gui_memory()) {
    size_t size = 0;
    const char* ini = ImGui::SaveIniSettingsToMemory(&size);
    s.storage->set(kImguiIniKey, std::string(ini, size));
  }
  ImGui::SetCurrentContext(prev);
  if (persist_window) {
    // The size in points, so it means the same on a display of another
    // scale; the position in the screen's own coordinates.
    auto& surface = static_cast<GlfwSurface&>(s.loop->main().surface());
    WindowGeometry g = surface.geometry();
    const ImVec2 size = surface.size_in_points();
    g.width = static_cast<int>(std::lround(size.x));
    g.height = static_cast<int>(std::lround(size.y));
    s.storage->set(kWindowKey, format_window_geometry(g));
  }
  if (auto r = s.storage->write(*s.store_path); !r) logger().error("Could not save the store: {}", r.error().message());
}

}  // namespace

void request_repaint() {
  g_repaint.store(true);
  wake_loop();
  if (g_wakes_by_fd.load()) return;
  std::lock_guard lock(g_glfw_mutex);
  if (g_glfw_live) glfwPostEmptyEvent();
}

Result<void> run(const std::string& app_name, const WindowOptions& options, const AppCreator& creator) {
  Shell s;
  glfwSetErrorCallback(on_glfw_error);
  {
    std::lock_guard lock(g_glfw_mutex);
    if (!glfwInit()) return Error(last_glfw_error("Could not initialise GLFW"));
    g_glfw_live = true;
  }
  g_wakes_by_fd.store(wakes_by_fd());
  if (_XDisplay* display = glfwGetX11Display()) {
    route_x_errors();
    s.watch = WindowWatch::open(display);
    on_x_window_error([watch = s.watch.get()](unsigned long resource, bool missing) {
      return watch && watch->error_names(resource, missing);
    });
  }
  if (!options.app_id.empty()) {
    if (auto dir = store::storage_dir(options.app_id)) {
      s.store_path = store::store_file(*dir);
      auto loaded = store::Storage::load(*s.store_path);
      if (loaded) {
        s.storage = std::move(*loaded);
      } else {
        logger().warn("Starting with an empty store: {}", loaded.error().message());
        s.storage = store::Storage{};
      }
    }
  }
  std::optional<WindowGeometry> geometry;
  if (s.storage && options.persist_window)
    if (auto text = s.storage->get(kWindowKey)) geometry = restored_window_geometry(*text, options.min_inner_size);

  // The font atlas needs no window: it is rasterised while the window and
  // its GL context are made.
  // At the scale of the display the window opens on (X11 has one for all).
  float scale = 1, scale_y = 1;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &scale, &scale_y);
  if (!(scale > 0)) scale = 1;
  auto fonts = std::async(std::launch::async, [&s, scale] { return std::make_unique<FontCache>(&s.atlas, scale); });
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
  // Sizes are given in points: where a screen coordinate is a pixel, GLFW
  // multiplies them by the display's scale (every window, the secondary
  // ones too).
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  int width = static_cast<int>(options.inner_size.x), height = static_cast<int>(options.inner_size.y);
  if (geometry) width = geometry->width, height = geometry->height;
  const std::string title = options.title.value_or(app_name);
  GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (!window) return Error(last_glfw_error("Could not create the window"));
  if (geometry) glfwSetWindowPos(window, geometry->x, geometry->y);
  if (options.icon) {
    GLFWimage icon{options.icon->width, options.icon->height, const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(window, 1, &icon);
  }
  auto surface = GlfwSurface::create(window, options.present_observer, title, s.watch.get());
  if (!surface) return surface.error();
  s.window = window;
  s.host.emplace(window, options.present_observer, s.watch.get());
  s.fonts = fonts.get();
  s.loop = std::make_unique<FrameLoop>(*s.host, s.atlas, *s.fonts, s.loaders, std::move(*surface));
  if (options.min_inner_size) GlfwSurface::of(window)->set_min_size(*options.min_inner_size);
  if (options.frame_stats_file) {
    s.stats = std::make_unique<FrameStats>(*options.frame_stats_file);
    s.loop->main().set_stats(s.stats.get());
  }
  if (s.storage)
    if (auto ini = s.storage->get(kImguiIniKey)) ImGui::LoadIniSettingsFromMemory(ini->data(), ini->size());

  CreationContext cc{s.storage ? &*s.storage : nullptr, &s.loaders};
  ImGui::SetCurrentContext(s.loop->main().context());
  s.app = creator(cc);
  using Clock = std::chrono::steady_clock;
  auto last_save = Clock::now();
  want_frames(1);
  const int watch_fd = s.watch ? s.watch->fd() : -1;

  while (!glfwWindowShouldClose(window)) {
    // The wait ends by the next auto-save at the latest (a window that
    // cannot be seen draws no frames, and its state is saved all the same),
    // and by the trim of what a resize left in the heap (below).
    auto due = last_save + s.app->auto_save_interval();
    if (g_left_memory_at) due = std::min(due, *g_left_memory_at + kSettled);
    const double due_in = std::max(0.0, std::chrono::duration<double>(due - Clock::now()).count());
    if (g_frames_pending.load() > 0) {
      glfwPollEvents();
    } else if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput) {
      wait_events(std::min(0.5, due_in), watch_fd);  // the text cursor blinks
      want_frames(1);
    } else {
      wait_events(due_in, watch_fd);
    }
    if (s.watch) s.watch->dispatch();
    if (close_signalled()) glfwSetWindowShouldClose(window, GLFW_TRUE);
    if (g_repaint.exchange(false)) want_frames(1);
    if (glfwWindowShouldClose(window)) break;
    if (g_frames_pending.load() > 0) {
      g_frames_pending.fetch_sub(1);
      if (s.loop->step([&](FrameRequests& frame) { s.app->update(frame); })) want_frames(1);
    }
    if (Clock::now() - last_save >= s.app->auto_save_interval()) {
      save_all(s, options.persist_window);
      last_save = Clock::now();
    }
    if (g_left_memory_at && Clock::now() - *g_left_memory_at >= kSettled) {
      // The frames of the sizes passed through (the GL driver's buffers)
      // and the glyphs of text sizes no longer drawn were freed in the
      // middle of the heap, where the allocator keeps them: after a resize
      // storm the process would keep its largest.
      malloc_trim(0);
      g_left_memory_at.reset();
    }
  }
  save_all(s, options.persist_window);
  s.app->on_exit();
  s.app.reset();
  return {};
}

}  // namespace varnel::platform::gui
