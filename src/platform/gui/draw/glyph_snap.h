#pragma once
// Text on whole pixels at any display scale. ImGui places text on whole
// points; at a scale of 1.5 every other point falls between two pixels, and
// a glyph drawn there is sampled across two rows of the atlas: blurred, its
// edges twice as wide. Each glyph's quad is moved onto the framebuffer's
// pixel grid instead (by less than half a pixel), as at a whole scale,
// where ImGui's own rounding puts it there already.

#include <imgui.h>

namespace varnel::platform::gui {

// Moves every glyph quad of `data` (an axis-aligned quad on `atlas` away from
// its white texel `white_uv`) so its corner lies on a framebuffer pixel.
// Nothing to do at a whole scale.
void snap_glyphs_to_pixels(ImDrawData& data, ImTextureID atlas, ImVec2 white_uv);

}  // namespace varnel::platform::gui
