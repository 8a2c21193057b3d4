#include "platform/gui/gui.h"

#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/gui/present.h"
#include "platform/gui/frame_stats.h"
#include "platform/gui/renderer.h"
#include "platform/gui/settle.h"
#include "platform/gui/wake.h"
#include "platform/gui/window_geometry.h"
#include "platform/gui/window_input.h"
#include "platform/log/log.h"

namespace varnel::platform::gui {

namespace {

std::mutex g_glfw_mutex;  // guards posting an empty event against glfwTerminate
bool g_glfw_live = false;
std::atomic<bool> g_repaint{false};
std::atomic<bool> g_wakes_by_fd{false};  // request_repaint needs no X message
std::atomic<int> g_frames_pending{0};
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

void want_frames(int n) {
  int cur = g_frames_pending.load();
  while (cur < n && !g_frames_pending.compare_exchange_weak(cur, n)) {
  }
}

// The window's contents are gone or its size changed: its next frame is
// presented whatever it draws.
void lost_contents(GLFWwindow* w);
// Input arrived for the window: frames run until its context settles.
void input_for(GLFWwindow* w);
// What the window's events told of its size, focus and pointer.
WindowInput& cached_input(GLFWwindow* w);

// Every native window keeps its ImGui context in the GLFW user pointer; each
// event is forwarded with that context current, then a frame is drawn, and
// more while ImGui has not settled (settle.h).
struct Forward {
  explicit Forward(GLFWwindow* w) : prev(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(static_cast<ImGuiContext*>(glfwGetWindowUserPointer(w)));
    input_for(w);
    want_frames(1);
  }
  ~Forward() { ImGui::SetCurrentContext(prev); }
  ImGuiContext* prev;
};

void install_callbacks(GLFWwindow* w) {
  glfwSetWindowFocusCallback(w, [](GLFWwindow* w, int f) {
    Forward s(w);
    ImGui_ImplGlfw_WindowFocusCallback(w, f);
    cached_input(w).focused = f != 0;
  });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* w, int e) {
    Forward s(w);
    ImGui_ImplGlfw_CursorEnterCallback(w, e);
    cached_input(w).cursor_inside = e != 0;
  });
  glfwSetCursorPosCallback(w, [](GLFWwindow* w, double x, double y) {
    Forward s(w);
    cached_input(w).cursor = ImVec2(static_cast<float>(x), static_cast<float>(y));
  });
  glfwSetMouseButtonCallback(w, [](GLFWwindow* w, int b, int a, int m) {
    Forward s(w);
    ImGui_ImplGlfw_MouseButtonCallback(w, b, a, m);
    if (a == GLFW_PRESS) cached_input(w).pressed(b);
  });
  glfwSetScrollCallback(w, [](GLFWwindow* w, double x, double y) { Forward s(w); ImGui_ImplGlfw_ScrollCallback(w, x, y); });
  glfwSetKeyCallback(w, [](GLFWwindow* w, int k, int sc, int a, int m) { Forward s(w); ImGui_ImplGlfw_KeyCallback(w, k, sc, a, m); });
  glfwSetCharCallback(w, [](GLFWwindow* w, unsigned c) { Forward s(w); ImGui_ImplGlfw_CharCallback(w, c); });
  glfwSetWindowSizeCallback(w, [](GLFWwindow* w, int x, int y) {
    cached_input(w).size = ImVec2(static_cast<float>(x), static_cast<float>(y));
    lost_contents(w);
    want_frames(1);
  });
  glfwSetFramebufferSizeCallback(w, [](GLFWwindow* w, int x, int y) {
    cached_input(w).framebuffer = ImVec2(static_cast<float>(x), static_cast<float>(y));
    lost_contents(w);
    want_frames(1);
  });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow* w) { lost_contents(w); want_frames(1); });
  glfwSetWindowCloseCallback(w, [](GLFWwindow*) { want_frames(1); });
}

// One native window with its own ImGui context and renderer.
struct NativeWindow {
  GLFWwindow* window = nullptr;
  ImGuiContext* context = nullptr;
  Renderer* renderer = nullptr;
  ContextData data;
  bool backend = false;
  FrameStats* stats = nullptr;
  std::optional<WindowPresenter> presenter;  // what the window shows now
  SettleWatch settle;
  bool unsettled = false;    // its last frame left something for the next
  WindowInput input;
  MouseCursors cursors;

  static std::vector<NativeWindow*>& all() {
    static std::vector<NativeWindow*> windows;
    return windows;
  }

  ~NativeWindow() {
    std::erase(all(), this);
    if (context) {
      ImGuiContext* prev = ImGui::GetCurrentContext();
      ImGui::SetCurrentContext(context);
      if (backend) ImGui_ImplGlfw_Shutdown();
      ImGui::DestroyContext(context);
      ImGui::SetCurrentContext(prev == context ? nullptr : prev);
    }
    if (renderer) {
      glfwMakeContextCurrent(window);
      delete renderer;
    }
    if (window) glfwDestroyWindow(window);
  }

  // Hands the ImGui context over, unbound from this window, which no longer
  // destroys it.
  ImGuiContext* release_context() {
    ImGuiContext* prev = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context);
    if (backend) ImGui_ImplGlfw_Shutdown();
    backend = false;
    ImGui::GetIO().UserData = nullptr;
    ImGui::SetCurrentContext(prev == context ? nullptr : prev);
    return std::exchange(context, nullptr);
  }

  // Makes the ImGui context (sharing `atlas`), or takes `kept` over, and the
  // renderer; the window exists.
  Result<void> init(ImFontAtlas* atlas, FontCache* fonts, Loaders* loaders, ImGuiContext* kept = nullptr) {
    context = kept;  // ours from here on, also when this fails
    glfwMakeContextCurrent(window);
    auto r = Renderer::create();
    if (!r) return r.error();
    renderer = *r;
    presenter.emplace(window);
    all().push_back(this);
    upload_font_atlas(atlas);
    if (!context) context = ImGui::CreateContext(atlas);
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    if (kept) io.AddFocusEvent(false);  // no key stays held from the window it had before
    io.IniFilename = nullptr;
    io.UserData = &data;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    data.fonts = fonts;
    data.loaders = loaders;
    apply_dark_style(ImGui::GetStyle());
    glfwSetWindowUserPointer(window, context);
    // The backend maps keys and the clipboard and takes the forwarded
    // events; the frame's display, time and pointer are ours (new_frame).
    backend = ImGui_ImplGlfw_InitForOpenGL(window, false);
    install_callbacks(window);
    // Once; the callbacks keep these from here on.
    int w = 0, h = 0;
    glfwGetWindowSize(window, &w, &h);
    input.size = ImVec2(static_cast<float>(w), static_cast<float>(h));
    glfwGetFramebufferSize(window, &w, &h);
    input.framebuffer = ImVec2(static_cast<float>(w), static_cast<float>(h));
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    input.cursor = ImVec2(static_cast<float>(x), static_cast<float>(y));
    input.cursor_inside = glfwGetWindowAttrib(window, GLFW_HOVERED) != 0;
    input.focused = glfwGetWindowAttrib(window, GLFW_FOCUSED) != 0;
    return {};
  }

  // The platform's part of a new ImGui frame, from what the events left in
  // `input`: no request to the X server (GLFW keeps the buttons' state).
  void new_frame() {
    ImGuiIO& io = ImGui::GetIO();
    if (io.WantSetMousePos && input.focused) glfwSetCursorPos(window, io.MousePos.x, io.MousePos.y);
    bool held[ImGuiMouseButton_COUNT];
    for (int i = 0; i < ImGuiMouseButton_COUNT; ++i) held[i] = glfwGetMouseButton(window, i) == GLFW_PRESS;
    input.new_frame(io, glfwGetTime(), held);
    cursors.update(window);
  }

  // The atlas's pixels change under the same texture id.
  void upload_font_atlas(ImFontAtlas* atlas) {
    glfwMakeContextCurrent(window);
    renderer->upload_font_atlas(atlas);
    presenter->invalidate();
  }

  // Runs one frame; presents it unless it asked for a font size the atlas
  // lacks (then false: the caller rebuilds the atlas and draws again).
  template <typename Draw>
  bool draw(FontCache& fonts, Draw&& body, bool may_discard) {
    glfwMakeContextCurrent(window);
    ImGui::SetCurrentContext(context);
    new_frame();
    ImGui::GetIO().FontDefault = fonts.body();
    ImGui::NewFrame();
    body();
    ImGui::Render();
    if (may_discard && fonts.needs_rebuild()) return false;
    if (stats) stats->built();
    unsettled = settle.wants_frame();
    // The look's window fill, so no black shows where the contents leave room.
    const uint64_t pixels =
        presenter->present(*renderer, *ImGui::GetDrawData(), static_cast<int>(input.framebuffer.x),
                           static_cast<int>(input.framebuffer.y), ImGui::GetStyle().Colors[ImGuiCol_WindowBg]);
    // Nothing drawn: the same pixels as the window shows now.
    if (pixels && stats) stats->presented(pixels);
    return true;
  }
};

struct Secondary {
  std::unique_ptr<NativeWindow> native;
  ViewportRequest request;
};

struct ContextDeleter {
  void operator()(ImGuiContext* c) const { ImGui::DestroyContext(c); }
};
// The ImGui contexts of closed secondary windows, by id: opened again, a
// window takes its own back, so what ImGui remembers of its widgets (scroll
// positions, sections) lasts for the run.
using ClosedContexts = std::map<std::string, std::unique_ptr<ImGuiContext, ContextDeleter>>;

// Everything run() sets up, torn down in reverse on any way out.
struct Shell {
  ImFontAtlas atlas;
  std::unique_ptr<FontCache> fonts;
  Loaders loaders;
  std::optional<std::filesystem::path> store_path;
  std::optional<Storage> storage;
  std::unique_ptr<NativeWindow> main;
  std::map<std::string, Secondary> secondaries;
  ClosedContexts closed;
  std::unique_ptr<App> app;
  std::unique_ptr<FrameStats> stats;

  ~Shell() {
    app.reset();
    secondaries.clear();
    closed.clear();
    main.reset();
    ImGui::SetCurrentContext(nullptr);
    std::lock_guard lock(g_glfw_mutex);
    if (g_glfw_live) glfwTerminate();
    g_glfw_live = false;
  }
};

void save_all(Shell& s, bool persist_window) {
  if (!s.storage) return;
  ImGuiContext* prev = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(s.main->context);
  s.app->save(*s.storage);
  if (s.app->persist_gui_memory()) {
    size_t size = 0;
    const char* ini = ImGui::SaveIniSettingsToMemory(&size);
    s.storage->set(kImguiIniKey, std::string(ini, size));
  }
  ImGui::SetCurrentContext(prev);
  if (persist_window) {
    WindowGeometry g;
    glfwGetWindowPos(s.main->window, &g.x, &g.y);
    glfwGetWindowSize(s.main->window, &g.width, &g.height);
    s.storage->set(kWindowKey, format_window_geometry(g));
  }
  if (auto r = s.storage->write(*s.store_path); !r) logger().error("Could not save the store: {}", r.error().message());
}

void lost_contents(GLFWwindow* w) {
  for (NativeWindow* n : NativeWindow::all())
    if (n->window == w) n->presenter->invalidate();
}

void input_for(GLFWwindow* w) {
  for (NativeWindow* n : NativeWindow::all())
    if (n->window == w) n->settle.input();
}

WindowInput& cached_input(GLFWwindow* w) {
  for (NativeWindow* n : NativeWindow::all())
    if (n->window == w) return n->input;
  static WindowInput unknown;  // an event for a window being made or torn down
  return unknown;
}

}  // namespace

void request_repaint() {
  g_repaint.store(true);
  wake_loop();
  if (g_wakes_by_fd.load()) return;
  std::lock_guard lock(g_glfw_mutex);
  if (g_glfw_live) glfwPostEmptyEvent();
}

ContextData* context_data() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  return ctx ? static_cast<ContextData*>(ImGui::GetIO().UserData) : nullptr;
}

ImFont* font(float size_points) {
  ContextData* d = context_data();
  if (!d || !d->fonts) return ImGui::GetFont();
  return d->fonts->get(size_points);
}

ImFont* font(float size_points, std::string_view text) {
  ContextData* d = context_data();
  if (!d || !d->fonts) return ImGui::GetFont();
  return d->fonts->get(size_points, text);
}

bool close_requested() {
  ContextData* d = context_data();
  return d && d->close_requested;
}

void Frame::show_viewport_deferred(ViewportRequest request) {
  for (auto& r : requests_) {
    if (r.id == request.id) {
      r = std::move(request);
      return;
    }
  }
  requests_.push_back(std::move(request));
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
  if (!options.app_id.empty()) {
    if (auto dir = storage_dir(options.app_id)) {
      s.store_path = store_file(*dir);
      auto loaded = Storage::load(*s.store_path);
      if (loaded) {
        s.storage = std::move(*loaded);
      } else {
        logger().warn("Starting with an empty store: {}", loaded.error().message());
        s.storage = Storage{};
      }
    }
  }
  std::optional<WindowGeometry> geometry;
  if (s.storage && options.persist_window)
    if (auto text = s.storage->get(kWindowKey)) geometry = restored_window_geometry(*text, options.min_inner_size);

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
  int width = static_cast<int>(options.inner_size.x), height = static_cast<int>(options.inner_size.y);
  if (geometry) width = geometry->width, height = geometry->height;
  const std::string title = options.title.value_or(app_name);
  GLFWwindow* window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
  if (!window) return Error(last_glfw_error("Could not create the window"));
  s.main = std::make_unique<NativeWindow>();
  s.main->window = window;
  if (options.frame_stats_file) {
    s.stats = std::make_unique<FrameStats>(*options.frame_stats_file);
    s.main->stats = s.stats.get();
  }
  if (options.min_inner_size)
    glfwSetWindowSizeLimits(window, static_cast<int>(options.min_inner_size->x),
                            static_cast<int>(options.min_inner_size->y), GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (geometry) glfwSetWindowPos(window, geometry->x, geometry->y);
  if (options.icon) {
    GLFWimage icon{options.icon->width, options.icon->height, const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(window, 1, &icon);
  }
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  s.fonts = std::make_unique<FontCache>(&s.atlas);
  if (auto r = s.main->init(&s.atlas, s.fonts.get(), &s.loaders); !r) return r.error();
  if (s.storage)
    if (auto ini = s.storage->get(kImguiIniKey)) ImGui::LoadIniSettingsFromMemory(ini->data(), ini->size());

  CreationContext cc{s.storage ? &*s.storage : nullptr, &s.loaders};
  ImGui::SetCurrentContext(s.main->context);
  s.app = creator(cc);
  using Clock = std::chrono::steady_clock;
  auto last_save = Clock::now();
  want_frames(1);

  while (!glfwWindowShouldClose(window)) {
    if (g_frames_pending.load() > 0) {
      glfwPollEvents();
    } else if (ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput) {
      wait_events(0.5);  // the text cursor blinks
      want_frames(1);
    } else {
      wait_events(-1);
    }
    if (g_repaint.exchange(false)) want_frames(1);
    if (glfwWindowShouldClose(window)) break;
    for (auto& [id, sec] : s.secondaries)
      if (glfwWindowShouldClose(sec.native->window)) want_frames(1);
    if (g_frames_pending.load() <= 0) continue;
    g_frames_pending.fetch_sub(1);

    auto rebuild_fonts = [&] {
      if (!s.fonts->rebuild_if_needed()) return;
      s.main->upload_font_atlas(&s.atlas);
      for (auto& [id, sec] : s.secondaries) sec.native->upload_font_atlas(&s.atlas);
    };
    rebuild_fonts();
    s.fonts->next_frame();

    // A frame that asks for a new text size is drawn again at once with the
    // size rasterised, so no frame shows a stand-in size.
    Frame frame;
    if (!s.main->draw(*s.fonts, [&] { s.app->update(frame); }, true)) {
      rebuild_fonts();
      frame = Frame{};
      s.main->draw(*s.fonts, [&] { s.app->update(frame); }, false);
    }

    // Secondary windows: keep those requested, close the rest.
    auto requests = frame.take_requests();
    for (auto it = s.secondaries.begin(); it != s.secondaries.end();) {
      bool wanted = false;
      for (auto& r : requests) wanted |= r.id == it->first;
      if (!wanted) s.closed[it->first].reset(it->second.native->release_context());
      it = wanted ? std::next(it) : s.secondaries.erase(it);
    }
    for (auto& r : requests) {
      auto it = s.secondaries.find(r.id);
      if (it == s.secondaries.end()) {
        GLFWwindow* w = glfwCreateWindow(static_cast<int>(r.inner_size.x), static_cast<int>(r.inner_size.y),
                                         r.title.c_str(), nullptr, window);
        if (!w) {
          logger().error("Could not open the window {}: {}", r.title, last_glfw_error("unknown error"));
          ImGui::SetCurrentContext(s.main->context);
          if (r.callback) r.callback();  // drawn into the main window instead
          continue;
        }
        auto native = std::make_unique<NativeWindow>();
        native->window = w;
        auto kept = s.closed.extract(r.id);
        if (auto res = native->init(&s.atlas, s.fonts.get(), &s.loaders, kept ? kept.mapped().release() : nullptr);
            !res)
          return res.error();
        it = s.secondaries.emplace(r.id, Secondary{std::move(native), {}}).first;
      } else if (it->second.request.title != r.title) {
        glfwSetWindowTitle(it->second.native->window, r.title.c_str());
      }
      it->second.request = std::move(r);
    }
    for (auto& [id, sec] : s.secondaries) {
      NativeWindow& nw = *sec.native;
      nw.data.close_requested = glfwWindowShouldClose(nw.window);
      glfwSetWindowShouldClose(nw.window, GLFW_FALSE);
      nw.draw(*s.fonts, [&] {
        if (sec.request.callback) sec.request.callback();
      }, false);
      // The main window's next frame decides whether the window stays.
      if (nw.data.close_requested) want_frames(1);
      nw.data.close_requested = false;
    }
    ImGui::SetCurrentContext(s.main->context);
    if (s.fonts->needs_rebuild()) want_frames(1);
    bool unsettled = s.main->unsettled;
    for (auto& [id, sec] : s.secondaries) unsettled |= sec.native->unsettled;
    if (unsettled) want_frames(1);

    if (Clock::now() - last_save >= s.app->auto_save_interval()) {
      save_all(s, options.persist_window);
      last_save = Clock::now();
    }
  }
  save_all(s, options.persist_window);
  s.app->on_exit();
  s.app.reset();
  return {};
}

}  // namespace varnel::platform::gui
