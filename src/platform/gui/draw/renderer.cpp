#include "platform/gui/draw/renderer.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cfloat>
#include <optional>
#include <string>

#include "platform/gui/draw/painter.h"
#include "platform/gui/draw/stroke_image.h"

namespace varnel::platform::gui {

namespace {

const char* kVertexShader = R"(#version 330 core
layout (location = 0) in vec2 Position;
layout (location = 1) in vec2 UV;
layout (location = 2) in vec4 Color;
uniform mat4 ProjMtx;
uniform int Premultiplied;
out vec2 Frag_UV;
out vec4 Frag_Color;
void main() {
  Frag_UV = UV;
  Frag_Color = Premultiplied != 0 ? Color : vec4(Color.rgb * Color.a, Color.a);
  gl_Position = ProjMtx * vec4(Position.xy, 0, 1);
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
uniform sampler2D Texture;
layout (location = 0) out vec4 Out_Color;
void main() { Out_Color = Frag_Color * texture(Texture, Frag_UV.st); }
)";

// For geometry on the atlas's white texel (backgrounds, the gradient, plain
// shapes): the texel is 1, so the sample is left out.
const char* kFlatFragmentShader = R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
layout (location = 0) out vec4 Out_Color;
void main() { Out_Color = Frag_Color; }
)";

// For painter strokes (the feather texture, painter.h): the coverage across
// the stroke from the place its UV gives, the rule of feather::coverage
// (feather.h) that the CPU rasteriser sums.
const char* kFeatherFragmentShader = R"(#version 330 core
in vec2 Frag_UV;
in vec4 Frag_Color;
layout (location = 0) out vec4 Out_Color;
void main() { Out_Color = Frag_Color * clamp(Frag_UV.y - abs(Frag_UV.x), 0.0, 1.0); }
)";

Result<GLuint> compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
    glGetShaderInfoLog(s, len, nullptr, log.data());
    glDeleteShader(s);
    return Error(std::string(kind == GL_VERTEX_SHADER ? "Vertex" : "Fragment") +
                 " shader failed to compile: " + log.c_str());
  }
  return s;
}

Result<GLuint> link(const char* vertex_source, const char* fragment_source) {
  auto vs = compile(GL_VERTEX_SHADER, vertex_source);
  if (!vs) return vs.error();
  auto fs = compile(GL_FRAGMENT_SHADER, fragment_source);
  if (!fs) {
    glDeleteShader(*vs);
    return fs.error();
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, *vs);
  glAttachShader(program, *fs);
  glLinkProgram(program);
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint len = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<size_t>(len > 0 ? len : 1), '\0');
    glGetProgramInfoLog(program, len, nullptr, log.data());
    glDeleteProgram(program);
    return Error(std::string("Shader program failed to link: ") + log.c_str());
  }
  return program;
}

// Whether a command on the atlas needs its texture or only the flat program,
// whether it may skip blending, and where its vertices lie (points).
struct CommandKind {
  bool flat = true;    // every vertex on the white texel
  bool opaque = true;  // every vertex of alpha 1: blending would change nothing
  ImVec2 min{FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX};
};

CommandKind kind_of(const ImDrawList& list, const ImDrawCmd& cmd, bool own_texture, ImVec2 white_uv) {
  CommandKind k;
  k.flat = k.opaque = own_texture;
  const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
  for (unsigned i = 0; i < cmd.ElemCount; ++i) {
    const ImDrawVert& v = list.VtxBuffer.Data[cmd.VtxOffset + idx[i]];
    k.flat &= v.uv.x == white_uv.x && v.uv.y == white_uv.y;
    k.opaque &= (v.col >> IM_COL32_A_SHIFT & 0xFF) == 0xFF;
    k.min = ImVec2(std::min(k.min.x, v.pos.x), std::min(k.min.y, v.pos.y));
    k.max = ImVec2(std::max(k.max.x, v.pos.x), std::max(k.max.y, v.pos.y));
  }
  k.opaque &= k.flat;
  return k;
}

}  // namespace

PixelRect opaque_cover(const ImDrawData& data, ImTextureID atlas, ImVec2 white_uv) {
  if (data.CmdListsCount < 1) return {};
  const ImDrawList& list = *data.CmdLists[0];
  if (list.CmdBuffer.Size < 1) return {};
  const ImDrawCmd& cmd = list.CmdBuffer[0];
  if (cmd.UserCallback || cmd.ElemCount < 6 || cmd.GetTexID() != atlas) return {};
  const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
  const ImDrawVert* v[6];
  for (int i = 0; i < 6; ++i) {
    v[i] = &list.VtxBuffer.Data[cmd.VtxOffset + idx[i]];
    if ((v[i]->col >> IM_COL32_A_SHIFT & 0xFF) != 0xFF || v[i]->uv.x != white_uv.x || v[i]->uv.y != white_uv.y) {
      return {};
    }
  }
  float x0 = v[0]->pos.x, x1 = x0, y0 = v[0]->pos.y, y1 = y0;
  for (const ImDrawVert* p : v) {
    x0 = std::min(x0, p->pos.x), x1 = std::max(x1, p->pos.x);
    y0 = std::min(y0, p->pos.y), y1 = std::max(y1, p->pos.y);
  }
  // Two triangles that fill their bounds: each on three different corners
  // of them, together on all four, sharing a diagonal (not a side).
  const auto corners_of = [&](const ImDrawVert* const* t) {
    int mask = 0;
    for (int i = 0; i < 3; ++i) {
      const ImVec2 p = t[i]->pos;
      if ((p.x != x0 && p.x != x1) || (p.y != y0 && p.y != y1)) return 0;
      const int bit = 1 << ((p.x == x1 ? 1 : 0) + (p.y == y1 ? 2 : 0));
      if (mask & bit) return 0;
      mask |= bit;
    }
    return mask;
  };
  const int a = corners_of(v), b = corners_of(v + 3), shared = a & b;
  constexpr int kAll = 0b1111, kFalling = 0b1001, kRising = 0b0110;
  if (!(x1 > x0 && y1 > y0) || !a || !b || (a | b) != kAll || (shared != kFalling && shared != kRising)) return {};
  // The pixels it fills, within the command's clip.
  const PixelRect cover = pixels_within(ImVec4(x0, y0, x1, y1), data.DisplayPos, data.FramebufferScale)
                              .intersect(pixels_within(cmd.ClipRect, data.DisplayPos, data.FramebufferScale));
  return cover.empty() ? PixelRect{} : cover;
}

Result<Renderer*> Renderer::create() {
  const char* fragment_sources[kPrograms] = {kFragmentShader, kFlatFragmentShader, kFeatherFragmentShader};
  unsigned ids[kPrograms] = {};
  for (int i = 0; i < kPrograms; ++i) {
    auto program = link(kVertexShader, fragment_sources[i]);
    if (!program) {
      for (int j = 0; j < i; ++j) glDeleteProgram(ids[j]);
      return program.error();
    }
    ids[i] = *program;
  }
  auto* r = new Renderer();
  for (int i = 0; i < kPrograms; ++i) {
    r->programs_[i] = {ids[i],
                       glGetUniformLocation(ids[i], "ProjMtx"),
                       glGetUniformLocation(ids[i], "Premultiplied"),
                       i == 0 ? glGetUniformLocation(ids[i], "Texture") : -1};
  }
  glGenVertexArrays(1, &r->vao_);
  glGenBuffers(1, &r->vbo_);
  glGenBuffers(1, &r->ebo_);
  glBindVertexArray(r->vao_);
  glBindBuffer(GL_ARRAY_BUFFER, r->vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->ebo_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, uv)));
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(IM_OFFSETOF(ImDrawVert, col)));
  glBindVertexArray(0);
  return r;
}

Renderer::~Renderer() {
  if (image_texture_) glDeleteTextures(1, &image_texture_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ebo_);
  glDeleteVertexArrays(1, &vao_);
  for (const Program& p : programs_) glDeleteProgram(p.id);
}

FontTexture::~FontTexture() { release(); }

void FontTexture::release() {
  if (id_) glDeleteTextures(1, &id_);
  id_ = 0;
}

void FontTexture::upload(ImFontAtlas& atlas) {
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // One byte of coverage per texel. White glyphs with coverage a are the
  // premultiplied (a, a, a, a): the swizzle reads the one channel four times.
  // A quarter of an RGBA texture's memory, and no copy to premultiply.
  atlas.GetTexDataAsAlpha8(&pixels, &w, &h);
  if (!id_) glGenTextures(1, &id_);
  glBindTexture(GL_TEXTURE_2D, id_);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
  // Other contexts of the group read it next: the upload must be done first.
  glFlush();
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id_)));
}

bool Renderer::bind_stroke_image(uint32_t serial) {
  const StrokeImage* image = find_stroke_image(serial);
  if (!image || image->rect.empty()) return false;
  if (!image_texture_) {
    glGenTextures(1, &image_texture_);
    glBindTexture(GL_TEXTURE_2D, image_texture_);
    // Texel for pixel: the quad lies on the pixels the image was made for.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, image_texture_);
  if (serial == image_serial_) return true;
  const int w = image->rect.x1 - image->rect.x0, h = image->rect.y1 - image->rect.y0;
  if (w != image_size_[0] || h != image_size_[1]) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    image_size_[0] = w, image_size_[1] = h;
  }
  // Only the parts the quads draw: the texels between them are never read.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, image->stride);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (const PixelRect& p : image->parts) {
    const size_t at = static_cast<size_t>(p.y0 - image->rect.y0) * static_cast<size_t>(image->stride) +
                      static_cast<size_t>(p.x0 - image->rect.x0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, p.x0 - image->rect.x0, p.y0 - image->rect.y0, p.x1 - p.x0, p.y1 - p.y0, GL_RGBA,
                    GL_UNSIGNED_BYTE, image->pixels.data() + at);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  image_serial_ = serial;
  return true;
}

void Renderer::render(ImDrawData* data, std::span<const PixelRect> rects, ImVec4 clear) {
  int fb_w = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
  int fb_h = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
  if (fb_w <= 0 || fb_h <= 0) return;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  glViewport(0, 0, fb_w, fb_h);
  // GL's scissor counts rows from the bottom.
  auto scissor = [fb_h](const PixelRect& r) { glScissor(r.x0, fb_h - r.y1, r.x1 - r.x0, r.y1 - r.y0); };
  glClearColor(clear.x, clear.y, clear.z, 1);
  // Software GL clears a part of the buffer by drawing a quad: where the
  // frame begins with an opaque rectangle over the whole part (the window's
  // background), that rectangle does the clearing.
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const PixelRect cover = opaque_cover(*data, atlas->TexID, atlas->TexUvWhitePixel);
  for (const PixelRect& r : rects) {
    if (r.intersect(cover) == r) continue;
    scissor(r);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  float l = data->DisplayPos.x, r = l + data->DisplaySize.x;
  float t = data->DisplayPos.y, b = t + data->DisplaySize.y;
  const float proj[4][4] = {{2.0f / (r - l), 0, 0, 0},
                            {0, 2.0f / (t - b), 0, 0},
                            {0, 0, -1, 0},
                            {(r + l) / (l - r), (t + b) / (b - t), 0, 1}};
  for (const Program& p : programs_) {
    glUseProgram(p.id);
    if (p.loc_tex >= 0) glUniform1i(p.loc_tex, 0);
    glUniform1i(p.loc_pre, 0);
    glUniformMatrix4fv(p.loc_proj, 1, GL_FALSE, &proj[0][0]);
  }
  int current = -1;
  bool premultiplied = false, blending = true;
  auto set_premultiplied = [&](bool on) {
    premultiplied = on;
    for (const Program& p : programs_) {
      glUseProgram(p.id);
      glUniform1i(p.loc_pre, on ? 1 : 0);
    }
    current = -1;
  };
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE0);
  ImVec2 clip_off = data->DisplayPos, clip_scale = data->FramebufferScale;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, list->VtxBuffer.Size * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                 list->VtxBuffer.Data, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, list->IdxBuffer.Size * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback == premultiplied_marker) {
        set_premultiplied(cmd.UserCallbackData != nullptr);
        continue;
      }
      if (cmd.UserCallback == ImDrawCallback_ResetRenderState) continue;
      if (cmd.UserCallback) {
        cmd.UserCallback(list, &cmd);
        continue;
      }
      // Each rectangle limits the clip further, so a pixel inside one gets
      // what a whole frame would draw there.
      const PixelRect clip = pixels_within(cmd.ClipRect, clip_off, clip_scale);
      if (clip.empty()) continue;
      // Software GL pays per pixel for the texture sample and for blending,
      // and the window's large areas (the gradient, panel fills) need neither.
      const bool feathered = cmd.GetTexID() == kFeatherTexture;
      const CommandKind k = kind_of(*list, cmd, cmd.GetTexID() == atlas->TexID, atlas->TexUvWhitePixel);
      // The pixels its triangles may light: rectangles beyond them need no
      // draw (vertex work is paid per draw, whatever the scissor).
      const PixelRect bounds =
          pixels_lit_within((k.min.x - clip_off.x) * clip_scale.x, (k.min.y - clip_off.y) * clip_scale.y,
                            (k.max.x - clip_off.x) * clip_scale.x, (k.max.y - clip_off.y) * clip_scale.y);
      const int program = feathered ? 2 : k.flat ? 1 : 0;
      if (program != current) {
        glUseProgram(programs_[program].id);
        current = program;
      }
      if (k.opaque == blending) {
        blending = !k.opaque;
        if (blending) glEnable(GL_BLEND); else glDisable(GL_BLEND);
      }
      if (program == 0) {
        const std::optional<uint32_t> serial = stroke_image_serial(cmd.GetTexID());
        if (serial) {
          if (!bind_stroke_image(*serial)) continue;
        } else {
          glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
        }
      }
      for (const PixelRect& r : rects) {
        const PixelRect cut = clip.intersect(r);
        if (cut.empty() || bounds.intersect(cut).empty()) continue;
        scissor(cut);
        glDrawElementsBaseVertex(
            GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
            sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
            reinterpret_cast<void*>(static_cast<intptr_t>(cmd.IdxOffset * sizeof(ImDrawIdx))),
            static_cast<GLint>(cmd.VtxOffset));
      }
    }
    if (premultiplied) set_premultiplied(false);
  }
  glEnable(GL_BLEND);
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
}

std::vector<uint32_t> Renderer::read_back_rgb(int w, int h) {
  if (w <= 0 || h <= 0) return {};
  const size_t width = static_cast<size_t>(w), height = static_cast<size_t>(h);
  std::vector<uint8_t> rgba(width * height * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(width * height);
  // GL counts rows from the bottom.
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x) {
      const uint8_t* q = &rgba[((height - 1 - y) * width + x) * 4];
      out[y * width + x] = uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16;
    }
  return out;
}

}  // namespace varnel::platform::gui
