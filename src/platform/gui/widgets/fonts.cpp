#include "platform/gui/widgets/fonts.h"

#include <imgui_freetype.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "platform/gui/widgets/embedded.h"
#include "platform/notation/utf8.h"

namespace varnel::platform::gui {

namespace {
constexpr uint64_t kKeepFrames = 600;
// How often (in frames) sizes are checked for having gone unused.
constexpr uint64_t kDropCheckFrames = 60;
// ImGui's FreeType builder keeps each glyph's bitmap in scratch chunks of
// 256 kB and overflows one with a glyph larger than that (a note name at
// 460 pixels): above this size the glyphs are rasterised here, by FreeType
// as that builder would, and copied into the atlas.
constexpr float kFreeTypeMaxPixels = 240.0f;

// The glyphs of `ranges` at `pixels`, added to `atlas` as custom glyphs of
// its font `into` (which holds the space). Their pixels are copied in once
// the atlas is built (copy_glyphs).
struct SeparateGlyphs {
  ImFont* into = nullptr;
  float ascent = 0, descent = 0;
  struct Glyph {
    int rect;
    std::vector<unsigned char> pixels;  // rows of the rect's width
  };
  std::vector<Glyph> glyphs;
};

// 26.6 fixed point to whole pixels, rounded up.
float ceil_26_6(FT_Pos v) { return static_cast<float>((v + 63) >> 6); }

SeparateGlyphs rasterise_apart(ImFontAtlas& atlas, ImFont* into, std::span<const unsigned char> ttf, float pixels,
                               const ImWchar* ranges) {
  SeparateGlyphs out;
  out.into = into;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0) return out;
  if (FT_New_Memory_Face(library, ttf.data(), static_cast<FT_Long>(ttf.size()), 0, &face) == 0) {
    // Sized, loaded and rendered as ImGui's builder does its fonts.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0,
                               static_cast<FT_Long>(static_cast<uint32_t>(pixels) * 64), 0, 0};
    FT_Request_Size(face, &request);
    out.ascent = ceil_26_6(face->size->metrics.ascender);
    out.descent = ceil_26_6(face->size->metrics.descender);
    for (const ImWchar* r = ranges; r[0] && r[1]; r += 2)
      for (unsigned c = r[0]; c <= r[1]; ++c) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (c == ' ' || index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) != 0 ||
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
          continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        const int w = static_cast<int>(bitmap.width), h = static_cast<int>(bitmap.rows);
        if (w == 0 || h == 0) continue;
        SeparateGlyphs::Glyph g;
        g.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
          std::memcpy(g.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w),
                      bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch, static_cast<size_t>(w));
        const ImVec2 offset(static_cast<float>(slot->bitmap_left), out.ascent - static_cast<float>(slot->bitmap_top));
        g.rect = atlas.AddCustomRectFontGlyph(into, static_cast<ImWchar>(c), w, h, ceil_26_6(slot->advance.x), offset);
        out.glyphs.push_back(std::move(g));
      }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

void copy_glyphs(ImFontAtlas& atlas, const SeparateGlyphs& apart) {
  if (!atlas.TexPixelsAlpha8) return;
  for (const auto& g : apart.glyphs) {
    const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(g.rect);
    for (int row = 0; row < r->Height; ++row)
      std::memcpy(atlas.TexPixelsAlpha8 + static_cast<size_t>(r->Y + row) * static_cast<size_t>(atlas.TexWidth) + r->X,
                  g.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(r->Width),
                  static_cast<size_t>(r->Width));
  }
  apart.into->Ascent = apart.ascent;
  apart.into->Descent = apart.descent;
}
}  // namespace

const ImWchar* FontCache::glyph_ranges(bool large) {
  static const ImWchar small_ranges[] = {
      0x0020, 0x00FF,  // Basic Latin, Latin-1
      0x0100, 0x017F,  // Latin Extended-A (names in licence texts)
      0x2000, 0x206F,  // General Punctuation
      0x20AC, 0x20AC,  // euro sign
      0x2100, 0x214F,  // Letterlike Symbols, with the information sign
      0x2190, 0x21FF,  // Arrows
      0x2260, 0x2265,  // comparison signs
      0x266D, 0x266F,  // flat, natural, sharp
      0x26A0, 0x26A0,  // warning sign
      0xFFFD, 0xFFFD,  // replacement character
      0};
  static const ImWchar large_ranges[] = {0x0020, 0x007E, 0x2139, 0x2139, 0x266D, 0x266F,
                                         0x26A0, 0x26A0, 0xFFFD, 0xFFFD, 0};
  return large ? large_ranges : small_ranges;
}

FontCache::FontCache(ImFontAtlas* atlas, float pixels_per_point)
    : atlas_(atlas), ppp_(pixels_per_point) {
  last_used_[key_of(kBodyTextSize * ppp_)] = 0;
  last_used_[key_of(kHeadingTextSize * ppp_)] = 0;
  build();
}

FontCache::~FontCache() { lend_font_data(false); }

// ImGui copies font data it does not own into every font added (740 kB a
// size), and frees what it owns when cleared. The atlas is told it owns the
// embedded font, so it reads it in place, and is told otherwise before
// anything could free it.
void FontCache::lend_font_data(bool lent) {
  const void* ttf = embedded::dejavu_sans_ttf().data();
  for (ImFontConfig& c : atlas_->ConfigData)
    if (c.FontData == ttf) c.FontDataOwnedByAtlas = lent;
}

std::vector<float> FontCache::sizes() const {
  std::vector<float> out;
  for (const auto& [k, f] : fonts_) out.push_back(static_cast<float>(k) / 4.0f);
  return out;
}

ImFont* FontCache::get(float size_points, float pixels_per_point) {
  int key = key_of(size_points * pixels_per_point);
  if (key < 4) key = 4;
  last_used_[key] = frame_;
  auto it = fonts_.lower_bound(key);
  if (it != fonts_.end() && it->first == key) return it->second;
  dirty_ = true;
  if (it != fonts_.end()) return it->second;
  return fonts_.rbegin()->second;
}

ImFont* FontCache::get(float size_points, std::string_view text, float pixels_per_point) {
  ImFont* font = get(size_points, pixels_per_point);
  int key = std::max(key_of(size_points * pixels_per_point), 4);
  if (static_cast<float>(key) / 4.0f <= kLargePixels) return font;
  std::set<ImWchar>& wanted = characters_[key];
  const std::set<ImWchar>& built = built_characters_[key];
  while (!text.empty()) {
    auto [c, length] = notation::utf8::decode(text);
    if (length == 0) {
      c = 0xFFFD;
      length = 1;
    }
    text.remove_prefix(length);
    if (c > 0xFFFF) c = 0xFFFD;  // ImGui's 16-bit code points
    const auto w = static_cast<ImWchar>(c);
    wanted.insert(w);
    if (!built.contains(w)) dirty_ = true;
  }
  return font;
}

ImFont* FontCache::body(float pixels_per_point) { return get(kBodyTextSize, pixels_per_point); }

void FontCache::set_pixels_per_point(float pixels_per_point) {
  if (pixels_per_point == ppp_) return;
  ppp_ = pixels_per_point;
  for (float points : {kBodyTextSize, kHeadingTextSize}) {
    const int key = key_of(points * ppp_);
    last_used_.try_emplace(key, frame_);
    if (!fonts_.contains(key)) dirty_ = true;
  }
}

void FontCache::next_frame() {
  ++frame_;
  if (frame_ % kDropCheckFrames != 0) return;
  for (const auto& [k, used] : last_used_)
    if (!kept(k) && used + kKeepFrames < frame_) dirty_ = true;
}

std::vector<ImWchar> FontCache::characters(float pixels) const {
  std::vector<ImWchar> out;
  auto it = built_characters_.find(key_of(pixels));
  if (it != built_characters_.end()) out.assign(it->second.begin(), it->second.end());
  return out;
}

bool FontCache::rebuild_if_needed() {
  if (!dirty_) return false;
  build();
  return true;
}

void FontCache::build() {
  const int body_key = key_of(kBodyTextSize * ppp_);
  for (auto it = last_used_.begin(); it != last_used_.end();) {
    bool keep = kept(it->first) || it->second + kKeepFrames >= frame_;
    if (!keep) characters_.erase(it->first);
    it = keep ? std::next(it) : last_used_.erase(it);
  }
  lend_font_data(false);
  atlas_->Clear();
  atlas_->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // Rows as tall as the glyphs need, not the next power of two.
  atlas_->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  fonts_.clear();
  built_characters_.clear();
  ranges_.clear();
  auto ttf = embedded::dejavu_sans_ttf();
  // The body font comes first so it is ImGui's default font.
  std::vector<int> keys{body_key};
  for (const auto& [k, used] : last_used_)
    if (k != body_key) keys.push_back(k);
  std::vector<SeparateGlyphs> apart;
  static const ImWchar kSpace[] = {' ', ' ', 0};
  for (int k : keys) {
    float px = static_cast<float>(k) / 4.0f;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = true;  // taken back in lend_font_data()
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = false;
    const ImWchar* ranges = glyph_ranges(px > kLargePixels);
    if (auto chars = characters_.find(k); px > kLargePixels && chars != characters_.end()) {
      // The characters asked for, nothing more: ImGui's lookup table spans
      // every code point up to the highest (6 bytes each), so the
      // replacement character (U+FFFD) alone would cost 390 kB a size.
      // Text that needs it asks for it like any other character. A space
      // keeps the font from being empty.
      std::set<ImWchar> set = chars->second;
      set.insert(' ');
      std::vector<ImWchar>& r = ranges_[k];
      for (ImWchar c : set) r.insert(r.end(), {c, c});
      r.push_back(0);
      ranges = r.data();
      built_characters_[k] = std::move(set);
    }
    const bool separate = px > kFreeTypeMaxPixels;
    ImFont* f = atlas_->AddFontFromMemoryTTF(const_cast<unsigned char*>(ttf.data()),
                                             static_cast<int>(ttf.size()), px, &config, separate ? kSpace : ranges);
    IM_ASSERT(f != nullptr);
    fonts_[k] = f;
    if (separate) apart.push_back(rasterise_apart(*atlas_, f, ttf, px, ranges));
  }
  if (!atlas_->Build()) IM_ASSERT(false && "font atlas build failed");
  for (const SeparateGlyphs& a : apart) copy_glyphs(*atlas_, a);
  dirty_ = false;
}

}  // namespace varnel::platform::gui
