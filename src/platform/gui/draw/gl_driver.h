#pragma once
// How a window's frames reach the screen, chosen once per window from what
// its GL driver says it is. Two savings serve a rasteriser that runs on the
// CPU (Mesa's llvmpipe, softpipe, swrast), which pays per pixel for drawing
// and for the transfer to the X server, and per triangle: frames drawn in
// part and copied to the window (GLX_MESA_copy_sub_buffer, which Mesa lists
// for its hardware drivers too), and additive strokes rasterised by our own
// code into an image (stroke_image.h). Any other driver swaps every changed
// frame whole, in step with the display, and draws the strokes' triangles.

#include <string_view>

namespace varnel::platform::gui {

struct Presentation {
  bool partial_copies = false;     // draw the changed rectangles and copy them, never swap
  bool cpu_stroke_images = false;  // additive strokes rasterised here into images
  friend bool operator==(const Presentation&, const Presentation&) = default;
};

// Whether GL_RENDERER names a rasteriser that runs on the CPU.
bool is_software_renderer(std::string_view renderer);

// From GL_RENDERER and the GLX extensions of the window's screen (names
// separated by blanks).
Presentation choose_presentation(std::string_view renderer, std::string_view glx_extensions);

// The same for the current GL context and its display.
Presentation current_presentation();

// Every window opened from here on is presented so, whatever its driver:
// how tests run the other choice on the machine they have. Nothing to undo
// it; the GUI thread only. current_presentation() answers it from then on.
void force_presentation(const Presentation& presentation);

}  // namespace varnel::platform::gui
