#pragma once
// The texture ids that the renderer tells apart from GL texture names: the
// top byte of a 64-bit id carries a tag (GL names stay far below it), the
// rest what the tag's owner puts there.

#include <imgui.h>

#include <cstdint>
#include <optional>

namespace varnel::platform::gui {

static_assert(sizeof(ImTextureID) == sizeof(uint64_t), "the tags sit in the top byte of a 64-bit texture id");

enum class TextureTag : uint8_t {
  feather = 0xFE,       // a stroke's coverage program (painter.h), no texture read
  stroke_image = 0xFD,  // a stroke image (stroke_image.h), its serial below
};

constexpr uint64_t kTextureTagShift = 56;

inline ImTextureID tagged_texture(TextureTag tag, uint32_t value = 0) {
  return reinterpret_cast<ImTextureID>(
      static_cast<uintptr_t>(uint64_t{static_cast<uint8_t>(tag)} << kTextureTagShift | value));
}

// What `texture` carries under `tag`; nothing for any other texture.
inline std::optional<uint32_t> texture_tag_value(ImTextureID texture, TextureTag tag) {
  const uint64_t v = reinterpret_cast<uintptr_t>(texture);
  if (v >> kTextureTagShift != static_cast<uint8_t>(tag)) return std::nullopt;
  return static_cast<uint32_t>(v);
}

}  // namespace varnel::platform::gui
