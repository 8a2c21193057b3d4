#pragma once
// Additive strokes rasterised here into an image that GL draws as a few
// textured quads. Software GL pays for every small triangle and, more, for
// every 4x4 block each of them crosses: a glow of many overlapping turns
// (the XY figure: a thousand segments, twenty pixels wide, ten layers deep)
// cost it about 3 ms a frame, where summing the same coverage here in two
// planes of floats costs about 1.
//
// The image holds what the strokes' triangles would add through the
// coverage shader (painter.h), pixel centre by pixel centre, with GL's
// rule for pixels on a shared edge (each goes to exactly one triangle).
// The sum is rounded once per pixel instead of once per triangle. Only for
// a driver that rasterises in software (gl_driver.h): any other draws the
// triangles for next to nothing.

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gui/draw/frame_compare.h"
#include "platform/gui/draw/painter.h"

namespace varnel::platform::gui {

struct StrokeImage {
  PixelRect rect;                // framebuffer pixels
  int stride = 0;                // pixels from one row to the next, at least the rect's width
  std::vector<uint32_t> pixels;  // rect's rows, top down, premultiplied RGBA8
  // Disjoint rectangles within rect that hold every pixel of light (the
  // rest is 0): all that needs uploading and drawing.
  std::vector<PixelRect> parts;
};

// The strokes one image holds at most; more are left out.
inline constexpr size_t kMaxImageStrokes = 4;

// Rasterises `meshes` (tessellate_stroke's, each of one colour throughout)
// into one image over the framebuffer pixels within `clip`, positions
// mapped to pixels as (pos - origin) * scale. The colours must be additive
// (alpha 0): the triangles' light is summed, which is what blending them
// gives only then. The image covers the meshes' bounds within the clip.
void rasterize_strokes(std::span<const StrokeMesh* const> meshes, ImVec2 origin, float scale, const PixelRect& clip,
                       StrokeImage& out);

// One stroke's image as a frame holds it; the id of its quad's texture
// changes exactly when its pixels do, so the frame comparison sees a new
// image as a changed command.
struct StrokeImageSlot {
  ImGuiID owner = 0;
  uint32_t serial = 0;
  StrokeImage image;
  // What the image was made from, to keep it when a frame asks for the same:
  // the meshes' vertices one after another, and how many each has.
  std::vector<ImDrawVert> vertices;
  std::vector<size_t> sizes;
  PixelRect clip;
};

// The serial a stroke image's texture id carries; nothing for any other texture.
std::optional<uint32_t> stroke_image_serial(ImTextureID texture);

// The current context's image of that serial (null when it has none).
const StrokeImage* find_stroke_image(uint32_t serial);

// A stroke of one additive colour (alpha 0).
struct AdditiveStroke {
  std::span<const ImVec2> points;
  ImU32 color = 0;
  StrokeOptions options;
};

// Tessellates each of `strokes` (kMaxImageStrokes at most) as draw_stroke does. Where
// the current context's window rasterises strokes into images
// (DrawContext::cpu_stroke_images), the meshes go into one image kept under
// `owner`, and the quads that draw its parts are added within the list's
// clip; elsewhere the meshes are added as draw_stroke adds them.
void draw_additive_strokes_as_cached_image(ImDrawList* list, std::span<const AdditiveStroke> strokes, ImGuiID owner);

}  // namespace varnel::platform::gui
