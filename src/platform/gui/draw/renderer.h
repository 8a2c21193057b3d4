#pragma once
// OpenGL 3.3 core renderer of ImGui draw data with premultiplied-alpha
// blending (ONE, ONE_MINUS_SRC_ALPHA). ImGui's straight colours are
// premultiplied in the vertex shader; vertices between premultiplied_marker
// callbacks (painter.h) are taken as they are. The font atlas is a coverage
// texture read as premultiplied white: one texture (FontTexture) that every
// window's renderer draws with, its contexts sharing objects. Commands on the
// feather texture (painter.h) are strokes, drawn by a coverage program of
// their own; commands on a stroke image (stroke_image.h) draw the image of
// the current context's frame.

#include <imgui.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/error/error.h"
#include "platform/gui/draw/frame_compare.h"

namespace varnel::platform::gui {

class Renderer {
 public:
  // Needs a current GL 3.3 context. Shader compile or link failures are errors.
  static Result<Renderer*> create();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Clears `rects` (disjoint) to `clear` and draws `data` inside them only,
  // with the window's ImGui context current (its atlas tells the font
  // texture and its white texel).
  void render(ImDrawData* data, std::span<const PixelRect> rects, ImVec4 clear);

  // The w x h pixels last drawn into the bound framebuffer, as
  // read_window_rgb (x11/window_pixels.h) gives the window's: R in the low
  // byte, then G and B, rows from the top.
  static std::vector<uint32_t> read_back_rgb(int w, int h);

 private:
  Renderer() = default;
  struct Program {
    unsigned id = 0;
    int loc_proj = -1, loc_pre = -1, loc_tex = -1;
  };
  static constexpr int kPrograms = 3;
  Program programs_[kPrograms];  // textured; flat (the atlas's white texel); feathered strokes
  unsigned vao_ = 0, vbo_ = 0, ebo_ = 0;
  // Stroke images (stroke_image.h): the one last drawn, uploaded once per serial.
  bool bind_stroke_image(uint32_t serial);
  unsigned image_texture_ = 0;
  uint32_t image_serial_ = 0;
  int image_size_[2] = {0, 0};
};

// The pixels that the frame's first two triangles cover with an opaque,
// untextured rectangle (`atlas` and its white texel), before anything else
// is drawn; empty when it does not begin so.
PixelRect opaque_cover(const ImDrawData& data, ImTextureID atlas, ImVec2 white_uv);

// The font atlas as one GL texture. Made, updated and deleted with a
// context of the windows' share group current.
class FontTexture {
 public:
  FontTexture() = default;
  ~FontTexture();
  FontTexture(const FontTexture&) = delete;
  FontTexture& operator=(const FontTexture&) = delete;
  // (Re)uploads the atlas's pixels and sets its TexID to the texture.
  void upload(ImFontAtlas& atlas);
  // Deletes the texture (a context of the group current); idempotent.
  void release();

 private:
  unsigned id_ = 0;
};

}  // namespace varnel::platform::gui
