#pragma once
// Puts a window's frames on screen, drawing only what changed.
//
// With GLX_MESA_copy_sub_buffer the back buffer is never swapped: it always
// holds the whole picture last drawn, so a frame redraws only its damaged
// rectangles (frame_compare.h) and copies just those to the window. Mesa's
// software GL pays per pixel both for drawing and for the transfer to the X
// server. Without the extension every frame that changes is drawn whole and
// swapped (a swap leaves the back buffer undefined).

#include <cstdint>
#include <span>

#include "platform/gui/frame_compare.h"
#include "platform/gui/renderer.h"

struct GLFWwindow;

namespace varnel::platform::gui {

class WindowPresenter {
 public:
  // For `window`, whose context is current.
  explicit WindowPresenter(GLFWwindow* window);

  // Draws `data` where it differs from what the window shows and shows it,
  // the rest of the window filled with `fill`. Returns the pixels drawn:
  // 0 when the frame is what the window shows already.
  uint64_t present(Renderer& renderer, ImDrawData& data, int fb_w, int fb_h, ImVec4 fill);
  // The window's contents were lost or its size changed: the next frame is
  // drawn and shown whole.
  void invalidate() { presented_.invalidate(); }
  bool partial() const { return copy_ != nullptr; }

 private:
  using CopySubBuffer = void (*)(void* display, unsigned long drawable, int x, int y, int width, int height);
  GLFWwindow* window_;
  PresentedFrame presented_;
  CopySubBuffer copy_ = nullptr;
  void* display_ = nullptr;
  unsigned long drawable_ = 0;
};

}  // namespace varnel::platform::gui
