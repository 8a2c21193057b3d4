#pragma once
// Puts a window's frames on screen, drawing only what changed.
//
// With partial copies (gl_driver.h: a software rasteriser with
// GLX_MESA_copy_sub_buffer) the back buffer is swapped only to bring a new
// size in: between those swaps it holds the whole picture last drawn, so a
// frame redraws only its damaged rectangles (frame_compare.h) and copies just
// those to the window. Mesa's
// software GL pays per pixel both for drawing and for the transfer to the X
// server. Otherwise every frame that changes is drawn whole and swapped (a
// swap leaves the back buffer undefined), in step with the display; a frame
// that changes nothing is not presented either way.

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "platform/gui/draw/frame_compare.h"
#include "platform/gui/draw/gl_driver.h"
#include "platform/gui/draw/renderer.h"

struct GLFWwindow;

namespace varnel::platform::gui {

// Told of every present that leaves a window settled (no new size still
// coming in): a test harness checks them (testing/present_check.h).
class PresentObserver {
 public:
  virtual ~PresentObserver() = default;
  // `data` is on screen in `window`, named `title`, whose context is
  // current: drawn in `fb_w` x `fb_h` pixels over `fill`, only its damage
  // when `partial`. It may draw `data` whole into the back buffer again,
  // which leaves that holding the picture shown.
  virtual void presented(GLFWwindow* window, const std::string& title, Renderer& renderer, ImDrawData& data,
                         int fb_w, int fb_h, ImVec4 fill, bool partial) = 0;
};

class WindowPresenter {
 public:
  // For `window`, whose context is current, presented as `presentation` says.
  WindowPresenter(GLFWwindow* window, const Presentation& presentation);

  // Draws `data` where it differs from what the window shows and shows it,
  // the rest of the window filled with `fill`. Returns the pixels drawn:
  // 0 when the frame is what the window shows already.
  uint64_t present(Renderer& renderer, ImDrawData& data, int fb_w, int fb_h, ImVec4 fill);
  // The window's contents were lost or its size changed: the next frame is
  // drawn and shown whole.
  void invalidate() { presented_.invalidate(); }
  bool partial() const { return copy_ != nullptr; }
  // A new size is still being brought in: the window needs another frame.
  bool wants_frame() const { return swaps_ > 0; }
  // Tells `observer` of every settled present of this window, named `title`.
  void set_observer(PresentObserver* observer, std::string title) {
    observer_ = observer;
    title_ = std::move(title);
  }

 private:
  using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
  GLFWwindow* window_;
  DamageTracker presented_;
  CopySubBuffer copy_ = nullptr;
  void* display_ = nullptr;
  unsigned long drawable_ = 0;
  int width_ = 0, height_ = 0;
  int swaps_ = 0;  // presents still to go through a swap
  bool buffer_checked_ = false;  // the back buffer's size, since the last swap
  PresentObserver* observer_ = nullptr;
  std::string title_;
  // Copies the rectangles of the back buffer to the window; false (nothing
  // or not all shown) when the window has another size by now.
  bool copy(std::span<const PixelRect> rects, int fb_w, int fb_h);
  // The window's size changed, or the back buffer turned out to have
  // another: the next frames go whole through swaps until it is in.
  void bring_size_in();
};

}  // namespace varnel::platform::gui
