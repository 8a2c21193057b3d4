// The window's size changes between the build of a frame and its present,
// on the real presenter and a real X server: the frame built for the old
// size is presented after the X server has the new one and before the
// window's events have told the loop. Mesa's software GL takes the window's
// size into its back buffer at the first draw after a swap, so the buffer
// already has the new size there; a partial copy counted in the old size
// would reach past it. Nothing may fail, and once the loop has the new size
// the window shows exactly what a whole frame shows.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gui/testing/headless.h"
#include "platform/gui/draw/present.h"
#include "platform/gui/draw/renderer.h"
#include "platform/gui/x11/window_pixels.h"
// X's headers define None and the like, which gtest's own use: after it.
#include "gl_window.h"

namespace gui = varnel::platform::gui;

namespace {

// The X errors that reach the process's handler, which would otherwise be
// Xlib's own: that one ends the process at the first.
std::vector<std::string> g_errors;
int record_x_error(Display* display, XErrorEvent* e) {
  char text[160] = {};
  XGetErrorText(display, e->error_code, text, sizeof text);
  g_errors.push_back(std::string(text) + " on request " + std::to_string(e->request_code) + "." +
                     std::to_string(e->minor_code));
  return 0;
}

void scene(int w, int h, int step) {
  ImDrawList* list = ImGui::GetBackgroundDrawList();
  list->AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(float(w), float(h)), IM_COL32(10, 10, 12, 255),
                                IM_COL32(10, 10, 12, 255), IM_COL32(40, 40, 48, 255), IM_COL32(40, 40, 48, 255));
  list->AddText(ImVec2(30.0f + 9 * step, 20), IM_COL32(200, 200, 200, 255), "110.3 hz");
  list->AddRectFilled(ImVec2(float(w) - 60, float(h) - 40), ImVec2(float(w) - 10, float(h) - 10),
                      IM_COL32(180, 255, 90, 255));
}

std::vector<uint32_t> read_window(Display* d, Window window, int w, int h) {
  return gui::read_window_rgb(d, window, w, h);
}

std::vector<uint32_t> read_back(int w, int h) { return gui::Renderer::read_back_rgb(w, h); }

long differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) return -1;
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

struct Size {
  int w, h;
  uint64_t area() const { return uint64_t(w) * uint64_t(h); }
};
std::ostream& operator<<(std::ostream& out, const Size& s) { return out << s.w << "x" << s.h; }

// A window with the real presenter, frames built by the window loop's step,
// and another client that resizes the window as a window manager does.
class Race : public ::testing::Test {
 protected:
  void open(Size size) {
    gl_ = std::make_unique<varnel::test::GlWindow>("resize race", size.w, size.h);
    ASSERT_TRUE(gl_->ready());
    previous_ = XSetErrorHandler(record_x_error);
    g_errors.clear();
    other_ = XOpenDisplay(DisplayString(gl_->display()));
    ASSERT_NE(other_, nullptr);
    gui_ = std::make_unique<gui::HeadlessGui>(ImVec2(float(size.w), float(size.h)));
    auto renderer = gui::Renderer::create();
    ASSERT_TRUE(renderer) << renderer.error().message();
    renderer_.reset(*renderer);
    frame(size);
    texture_.upload(*ImGui::GetIO().Fonts);
    presenter_.emplace(gl_->window(), gui::current_presentation());
    ASSERT_TRUE(presenter_->partial()) << "Mesa's GLX offers GLX_MESA_copy_sub_buffer";
    settle(size);
  }
  void TearDown() override {
    presenter_.reset();
    texture_.release();
    renderer_.reset();
    gui_.reset();
    if (other_) XCloseDisplay(other_);
    gl_.reset();
    XSetErrorHandler(previous_);
  }

  // A frame built for `s`, each unlike the one before.
  void frame(Size s) {
    gui_->surface().resize(ImVec2(float(s.w), float(s.h)));
    gui_->step([&](gui::FrameRequests&) { scene(s.w, s.h, step_); });
    ++step_;
  }
  uint64_t present(Size s) {
    return presenter_->present(*renderer_, *gui_->draw_data(), s.w, s.h, kFill);
  }
  // Frames at `s` until the presenter has brought the size in (its last
  // present a swap).
  void settle(Size s) {
    do {
      frame(s);
      present(s);
    } while (presenter_->wants_frame());
  }
  // The other client's resize, done once the server has it.
  void resize_window(Size s) {
    XResizeWindow(other_, gl_->x_window(), unsigned(s.w), unsigned(s.h));
    XSync(other_, False);
  }
  // Frames at `s` after the size came in: the first whole (it follows
  // swaps), the rest in part, each showing what the frame drawn whole shows.
  void expect_whole_pictures(Size s) {
    for (int i = 0; i < 3; ++i) {
      frame(s);
      const uint64_t pixels = present(s);
      if (i > 0) {
        EXPECT_LT(pixels, s.area()) << "drawn in part again, frame " << i;
      }
      const auto shown = read_window(gl_->display(), gl_->x_window(), s.w, s.h);
      const gui::PixelRect whole{0, 0, s.w, s.h};
      renderer_->render(gui_->draw_data(), {&whole, 1}, kFill);
      EXPECT_EQ(differing(shown, read_back(s.w, s.h)), 0) << "frame " << i;
    }
  }
  void expect_no_x_error() {
    XSync(gl_->display(), False);
    EXPECT_TRUE(g_errors.empty()) << g_errors.front();
    g_errors.clear();
  }

  const ImVec4 kFill{27 / 255.0f, 27 / 255.0f, 27 / 255.0f, 1};
  std::unique_ptr<varnel::test::GlWindow> gl_;
  XErrorHandler previous_ = nullptr;
  Display* other_ = nullptr;
  std::unique_ptr<gui::HeadlessGui> gui_;
  std::unique_ptr<gui::Renderer> renderer_;
  gui::FontTexture texture_;
  std::optional<gui::WindowPresenter> presenter_;
  int step_ = 0;
};

// Shrinking and growing in each direction: a copy counted in the old size
// reaches past a smaller buffer, or lands at rows shifted in a taller one.
class ResizeRace : public Race, public ::testing::WithParamInterface<std::pair<Size, Size>> {};

TEST_P(ResizeRace, AFrameBuiltForTheOldSizeFailsNothingAndTheNewSizeComesInWhole) {
  const auto [from, to] = GetParam();
  open(from);
  // The frame is built for the old size; the server has the new one by
  // the time it is presented, which is the first draw after a swap.
  frame(from);
  resize_window(to);
  present(from);
  expect_no_x_error();
  // Then the window's events tell the loop the new size.
  settle(to);
  expect_whole_pictures(to);
  expect_no_x_error();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ResizeRace,
                         ::testing::Values(std::make_pair(Size{500, 420}, Size{380, 260}),
                                           std::make_pair(Size{380, 260}, Size{500, 420}),
                                           std::make_pair(Size{500, 260}, Size{380, 420})));

// The window changes after Mesa has taken its size and back before the copy:
// the window has the frame's size, the buffer another, and the copy fails.
TEST_F(Race, ACopyThatFailsIsPresentedWholeThroughASwap) {
  const Size size{500, 420}, smaller{380, 260};
  open(size);
  resize_window(smaller);
  glClear(GL_COLOR_BUFFER_BIT);  // the first draw after the swap
  resize_window(size);
  frame(size);
  EXPECT_EQ(present(size), size.area());
  EXPECT_TRUE(presenter_->wants_frame()) << "the buffer's size is brought in as at a size change";
  expect_no_x_error();
  settle(size);
  expect_whole_pictures(size);
  expect_no_x_error();
}

// The presenter's own state, as the window loop sees it: a new size asks
// for frames until its two swaps are through, a frame that changes nothing
// then costs nothing, lost contents (an expose) bring a whole frame, and a
// window of no pixels (minimised, on some platforms) presents nothing and
// fails nothing.
TEST_F(Race, ThePresenterSwapsASizeInThenDrawsOnlyWhatChanged) {
  const Size size{420, 300};
  open(size);
  // open() has settled the first size: nothing pending; the frame after
  // the swaps starts the partial frames from a whole one, and the same frame
  // again is nothing to draw.
  EXPECT_FALSE(presenter_->wants_frame());
  EXPECT_EQ(present(size), size.area());
  EXPECT_EQ(present(size), 0u);

  const Size other{460, 320};
  resize_window(other);
  frame(other);
  EXPECT_EQ(present(other), other.area()) << "the frame of a new size is drawn whole";
  EXPECT_TRUE(presenter_->wants_frame()) << "a second swap brings the size in";
  EXPECT_EQ(present(other), other.area()) << "the second frame is whole too, unchanged or not";
  EXPECT_FALSE(presenter_->wants_frame());
  EXPECT_EQ(present(other), other.area()) << "the first frame after the swaps starts from a whole one";
  EXPECT_EQ(present(other), 0u) << "an unchanged frame draws nothing";
  expect_no_x_error();

  // An expose: the window's contents are lost, and the same frame is drawn
  // whole and shown as it is.
  presenter_->invalidate();
  EXPECT_EQ(present(other), other.area());
  EXPECT_EQ(present(other), 0u);
  expect_whole_pictures(other);

  // No pixels at all, then the size back.
  frame(Size{0, 0});
  EXPECT_EQ(present(Size{0, 0}), 0u);
  expect_no_x_error();
  settle(other);
  expect_whole_pictures(other);
  expect_no_x_error();
}

}  // namespace
