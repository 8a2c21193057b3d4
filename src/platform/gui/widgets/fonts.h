#pragma once
// DejaVu Sans at the sizes that are drawn. ImGui rasterises fonts into an
// atlas at fixed pixel sizes, and a scaled bitmap blurs, so each size asked
// for gets its own atlas font. A size not in the atlas yet is noted and the
// atlas is rebuilt between frames (the next frame then has it); in the
// meantime the nearest larger size stands in. Sizes unused for a while are
// dropped. Large sizes hold only the characters asked for with them (a note
// name at 230 pixels is a few big glyphs, not a whole alphabet), so the
// atlas stays small.
//
// Sizes are asked for in points at a window's pixels per point and kept by
// their size in pixels: text is rasterised at the pixels it covers, so it
// stays as sharp on a display of scale 2 or 1.5 as at 1. A window's ImGui
// context scales the fonts back to points (io.FontGlobalScale), so windows
// of different scales share the atlas.

#include <imgui.h>

#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/gui/widgets/theme.h"

namespace varnel::platform::gui {

class FontCache {
 public:
  // The body and heading sizes at `pixels_per_point` are rasterised from the
  // start and always kept.
  explicit FontCache(ImFontAtlas* atlas, float pixels_per_point = 1.0f);
  // Takes the embedded font back from the atlas, which must not free it.
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // The font for text `size_points` high at `pixels_per_point`.
  ImFont* get(float size_points, float pixels_per_point);
  // The same, for drawing `text` (UTF-8): a large size gets its characters.
  ImFont* get(float size_points, std::string_view text, float pixels_per_point);
  ImFont* body(float pixels_per_point);
  // The main window's scale changed: its body and heading sizes are the ones
  // always kept.
  void set_pixels_per_point(float pixels_per_point);
  // Between frames: rebuilds the atlas when a size is missing. True when it
  // did; the caller then uploads the atlas texture again and draws again.
  bool rebuild_if_needed();
  void next_frame();
  bool needs_rebuild() const { return dirty_; }
  ImFontAtlas* atlas() const { return atlas_; }
  // Pixel sizes in the atlas now, ascending.
  std::vector<float> sizes() const;

  // Code points the fonts hold: text and symbols at every size; a larger
  // size asked for without its text keeps ASCII and the symbols only.
  static const ImWchar* glyph_ranges(bool large);
  // The code points a large size holds, when it was asked for with text.
  std::vector<ImWchar> characters(float pixels) const;
  static constexpr float kLargePixels = 48.0f;

 private:
  static int key_of(float pixels) { return static_cast<int>(pixels * 4.0f + 0.999f); }
  bool kept(int key) const { return key == key_of(kBodyTextSize * ppp_) || key == key_of(kHeadingTextSize * ppp_); }
  void build();
  void lend_font_data(bool lent);

  ImFontAtlas* atlas_;
  float ppp_;
  std::map<int, ImFont*> fonts_;           // key: pixel size in quarter pixels
  std::map<int, uint64_t> last_used_;      // key -> frame
  std::map<int, std::set<ImWchar>> characters_;      // large keys: asked for with text
  std::map<int, std::set<ImWchar>> built_characters_;
  std::map<int, std::vector<ImWchar>> ranges_;       // the atlas reads them while building
  uint64_t frame_ = 0;
  bool dirty_ = false;
};

}  // namespace varnel::platform::gui
